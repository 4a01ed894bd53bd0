/*
 * Implements reading the rows and the writer's rare paths. A reader takes the cursor once with
 * acquire and copies the ring in at most two runs. An append onto an empty row, or onto one laid
 * out for another length, goes through a relayout that keeps the newest samples. Each rewrite is
 * counted before its cursor is released. A per-row bitmap of 64-sample blocks records the places
 * that may be non-zero, so zeroing a spectrum's tail writes only those blocks.
 */
#include "core/trend_history.h"

#include <algorithm>
#include <bit>

namespace fbg {

uint64_t TrendHistory::NextInstance() {
  // Starts at 1 and is shared by every instance, so no two histories the process creates get the
  // same number.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

TrendHistory::Changes TrendHistory::RowChanges(int slot) const {
  return Changes{heads_[slot].appends.load(std::memory_order_acquire),
                 rewrites_[slot].load(std::memory_order_acquire)};
}

TrendRowView TrendHistory::Row(int slot) const {
  const Cursor c = Unpack(heads_[slot].cursor.load(std::memory_order_acquire));
  // start is 0 unless the ring is full, and below its capacity.
  const int32_t wrap = c.start > 0 ? c.capacity - c.start : kTrendRowCapacity;
  // Example: capacity 100 and start 30 give wrap 70, so logical samples 0..69 are storage[30..99]
  // and 70 onward are storage[0..].
  return TrendRowView{samples_[slot] + c.start, samples_[slot], c.last, wrap};
}

void CopyRow(const TrendRowView& row, int32_t from, int32_t to, float* out) {
  auto run = [&out](const std::atomic<float>* in, int32_t n) {
    int32_t i = 0;
    // Unrolled: the loop's own counting would otherwise cost as much as the
    // loads and stores.
    for (; i + 8 <= n; i += 8) {
      out[i] = in[i].load(std::memory_order_relaxed);
      out[i + 1] = in[i + 1].load(std::memory_order_relaxed);
      out[i + 2] = in[i + 2].load(std::memory_order_relaxed);
      out[i + 3] = in[i + 3].load(std::memory_order_relaxed);
      out[i + 4] = in[i + 4].load(std::memory_order_relaxed);
      out[i + 5] = in[i + 5].load(std::memory_order_relaxed);
      out[i + 6] = in[i + 6].load(std::memory_order_relaxed);
      out[i + 7] = in[i + 7].load(std::memory_order_relaxed);
    }
    for (; i < n; ++i) out[i] = in[i].load(std::memory_order_relaxed);
    out += n;
  };
  // With wrap 70, from 60 and to 80, the first run copies logical 60..69 and the second
  // storage[0..9], which lands in out[10..19].
  if (from < row.wrap) run(row.first + from, std::min(to, row.wrap) - from);
  if (to > row.wrap) {
    const int32_t start = std::max(from, row.wrap) - row.wrap;
    run(row.storage + start, to - row.wrap - start);
  }
}

bool TrendHistory::AppendToNewLayout(int slot, float x, int rowLength, float* step) {
  RowHead& head = heads_[slot];
  const Cursor c = Unpack(head.cursor.load(std::memory_order_relaxed));
  if (c.last >= 0) {
    // Laid out for another length (TrendDivisor changed) or holding a spectrum.
    Relayout(slot, c.start, c.last, c.capacity, rowLength);
    // A relayout that kept nothing publishes last -1; the sample is then written as a first one,
    // with no step.
    if (Unpack(head.cursor.load(std::memory_order_relaxed)).last >= 0) {
      return Append(slot, x, rowLength, step);
    }
  }
  // Single writer: a plain load and store count the append before the release below publishes it.
  head.appends.store(head.appends.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  samples_[slot][0].store(x, std::memory_order_relaxed);
  head.newest = x;
  MarkWritten(slot, 0);
  head.cursor.store(Pack(Cursor{0, 0, rowLength}), std::memory_order_release);
  return false;
}

void TrendHistory::Relayout(int slot, int32_t start, int32_t last, int32_t capacity,
                            int newCapacity) {
  CountRewrite(slot);
  std::atomic<float>* row = samples_[slot];
  // A spectrum row (capacity 0) publishes a count, not an index.
  const int32_t held = std::min<int32_t>(capacity == 0 ? last : last + 1, kTrendRowCapacity);
  // Example: a full row of capacity 12,288 (last 12,287) moved to 6,144 keeps its newest 6,144
  // samples; a spectrum of 500 samples keeps all 500.
  const int32_t keep = std::min<int32_t>(held, newCapacity);
  // The newest keep samples, oldest first, go to the start of the storage.
  // The ring may be turned, so they are taken out first, then written back.
  const int32_t wrap = start > 0 ? capacity - start : kTrendRowCapacity;
  const TrendRowView old{row + start, row, last, wrap};
  // The source and the destination are the same row, so the samples pass through relayout_ before
  // they are written back from index 0.
  CopyRow(old, held - keep, held, relayout_);
  for (int32_t i = 0; i < keep; ++i) row[i].store(relayout_[i], std::memory_order_relaxed);
  MarkWrittenRange(slot, 0, keep);
  if (keep > 0) heads_[slot].newest = relayout_[keep - 1];
  // A keep of 0 gives last -1, an empty row.
  heads_[slot].cursor.store(Pack(Cursor{keep - 1, 0, newCapacity}), std::memory_order_release);
}

void TrendHistory::StoreSpectrum(int slot, const float* samples, int32_t count) {
  count = std::clamp<int32_t>(count, 0, kTrendRowCapacity);
  for (int32_t i = 0; i < count; ++i) {
    samples_[slot][i].store(samples[i], std::memory_order_relaxed);
  }
  MarkWrittenRange(slot, 0, count);
  PublishSpectrum(slot, count);
}

void TrendHistory::MarkWrittenRange(int slot, int32_t from, int32_t end) {
  end = std::min<int32_t>(end, kTrendRowCapacity);
  if (from >= end) return;
  // Example: from 100 and end 200 mark blocks 1 to 3, which cover samples 64..255.
  for (int block = from / kBlockSamples; block <= (end - 1) / kBlockSamples; ++block) {
    tail_[slot].dirty[block / 64] |= uint64_t{1} << (block % 64);
  }
}

void TrendHistory::ZeroSpectrumFrom(int slot, int32_t from, int32_t count) {
  count = std::clamp<int32_t>(count, 0, kTrendRowCapacity);
  from = std::clamp<int32_t>(from, 0, count);
  // The caller wrote samples 0..from-1 directly, so their blocks are marked here.
  MarkWrittenRange(slot, 0, from);
  if (from >= count) return;
  std::atomic<float>* row = samples_[slot];
  const int first = from / kBlockSamples;
  const int last = (count - 1) / kBlockSamples;
  for (int word = first / 64; word <= last / 64; ++word) {
    uint64_t bits = tail_[slot].dirty[word];
    // Only set bits are visited; each pass clears the lowest one from the local copy.
    while (bits != 0) {
      const int block = word * 64 + std::countr_zero(bits);
      bits &= bits - 1;
      if (block < first) continue;
      // Bits rise within a word, so once past the last block the rest of this word lies beyond
      // count.
      if (block > last) break;
      const int32_t lo = std::max(from, block * kBlockSamples);
      const int32_t hi = std::min(count, (block + 1) * kBlockSamples);
      for (int32_t i = lo; i < hi; ++i) row[i].store(0.0f, std::memory_order_relaxed);
      // Only a block zeroed whole loses its mark.
      if (hi - lo == kBlockSamples) tail_[slot].dirty[word] &= ~(uint64_t{1} << (block % 64));
    }
  }
}

void TrendHistory::PublishSpectrum(int slot, int32_t count) {
  count = std::clamp<int32_t>(count, 0, kTrendRowCapacity);
  CountRewrite(slot);
  heads_[slot].frame.store(0, std::memory_order_relaxed);
  heads_[slot].cursor.store(Pack(Cursor{count, 0, 0}), std::memory_order_release);
}

void TrendHistory::MarkEmpty(int slot) {
  CountRewrite(slot);
  heads_[slot].frame.store(0, std::memory_order_relaxed);
  heads_[slot].cursor.store(Pack(Cursor{-1, 0, 0}), std::memory_order_release);
}

void TrendHistory::ClearRow(int slot, int rowLength) {
  CountRewrite(slot);
  heads_[slot].frame.store(0, std::memory_order_relaxed);
  heads_[slot].cursor.store(Pack(Cursor{-1, 0, 0}), std::memory_order_release);
  // Clamped so that a long rowLength never writes past the row's storage.
  const int end = std::min(rowLength, kRowStorage);
  for (int i = 0; i < end; ++i) samples_[slot][i].store(0.0f, std::memory_order_relaxed);
}

}  // namespace fbg
