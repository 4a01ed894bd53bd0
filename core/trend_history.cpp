#include "core/trend_history.h"

#include <algorithm>
#include <bit>

namespace fbg {
namespace {

struct Cursor {
  int32_t last;
  int32_t start;
  int32_t capacity;
};

constexpr uint64_t Pack(Cursor c) {
  return static_cast<uint64_t>(static_cast<uint32_t>(c.last)) |
         (static_cast<uint64_t>(static_cast<uint16_t>(c.start)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(c.capacity)) << 48);
}

constexpr Cursor Unpack(uint64_t v) {
  return Cursor{static_cast<int32_t>(static_cast<uint32_t>(v)),
                static_cast<int32_t>((v >> 32) & 0xFFFF),
                static_cast<int32_t>((v >> 48) & 0xFFFF)};
}

constexpr uint64_t kEmpty = Pack(Cursor{-1, 0, 0});

}  // namespace

TrendRowView TrendHistory::Row(int slot) const {
  const Cursor c = Unpack(cursor_[slot].load(std::memory_order_acquire));
  return TrendRowView{samples_[slot] + c.start, c.last};
}

bool TrendHistory::Append(int slot, float x, int rowLength, float* step) {
  std::atomic<float>* row = samples_[slot];
  Cursor c = Unpack(cursor_[slot].load(std::memory_order_relaxed));

  if (c.last >= 0 && c.capacity != rowLength) {
    // Laid out for another length (TrendDivisor changed) or holding a spectrum.
    Relayout(slot, c.start, c.last, c.capacity, rowLength);
    c = Unpack(cursor_[slot].load(std::memory_order_relaxed));
  }
  if (c.last < 0) {
    row[0].store(x, std::memory_order_relaxed);
    row[rowLength].store(x, std::memory_order_relaxed);
    tail_[slot].newest = x;
    MarkWritten(slot, 0);
    MarkWritten(slot, rowLength);
    cursor_[slot].store(Pack(Cursor{0, 0, rowLength}), std::memory_order_release);
    return false;
  }

  const int n = c.capacity;
  *step = x - tail_[slot].newest;
  tail_[slot].newest = x;
  if (c.last + 1 < n) {
    const int32_t t = c.last + 1;  // start is 0 until the ring is full
    row[t].store(x, std::memory_order_relaxed);
    row[t + n].store(x, std::memory_order_relaxed);
    // The ring fills through here (or through Relayout) after every spectrum,
    // so by the time the branch below runs every place it writes is marked.
    MarkWritten(slot, t);
    MarkWritten(slot, t + n);
    cursor_[slot].store(Pack(Cursor{t, 0, n}), std::memory_order_release);
  } else {
    // Full: the oldest sample's place takes the new one, in both copies.
    row[c.start].store(x, std::memory_order_relaxed);
    row[c.start + n].store(x, std::memory_order_relaxed);
    const int32_t start = c.start + 1 == n ? 0 : c.start + 1;
    cursor_[slot].store(Pack(Cursor{n - 1, start, n}), std::memory_order_release);
  }
  return true;
}

void TrendHistory::Relayout(int slot, int32_t start, int32_t last, int32_t capacity,
                            int newCapacity) {
  std::atomic<float>* row = samples_[slot];
  // A spectrum row (capacity 0) publishes a count, not an index.
  const int32_t held = std::min<int32_t>(capacity == 0 ? last : last + 1, kTrendRowCapacity);
  const int32_t keep = std::min<int32_t>(held, newCapacity);
  const int32_t from = start + (held - keep);
  // The destination never lies after the source, so a forward copy is safe.
  for (int32_t i = 0; i < keep; ++i) {
    row[i].store(row[from + i].load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  for (int32_t i = 0; i < keep; ++i) {
    row[i + newCapacity].store(row[i].load(std::memory_order_relaxed),
                               std::memory_order_relaxed);
  }
  MarkWrittenRange(slot, 0, keep);
  MarkWrittenRange(slot, newCapacity, newCapacity + keep);
  if (keep > 0) tail_[slot].newest = row[keep - 1].load(std::memory_order_relaxed);
  cursor_[slot].store(Pack(Cursor{keep - 1, 0, newCapacity}), std::memory_order_release);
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
  for (int block = from / kBlockSamples; block <= (end - 1) / kBlockSamples; ++block) {
    tail_[slot].dirty[block / 64] |= uint64_t{1} << (block % 64);
  }
}

void TrendHistory::ZeroSpectrumFrom(int slot, int32_t from, int32_t count) {
  count = std::clamp<int32_t>(count, 0, kTrendRowCapacity);
  from = std::clamp<int32_t>(from, 0, count);
  MarkWrittenRange(slot, 0, from);
  if (from >= count) return;
  std::atomic<float>* row = samples_[slot];
  const int first = from / kBlockSamples;
  const int last = (count - 1) / kBlockSamples;
  for (int word = first / 64; word <= last / 64; ++word) {
    uint64_t bits = tail_[slot].dirty[word];
    while (bits != 0) {
      const int block = word * 64 + std::countr_zero(bits);
      bits &= bits - 1;
      if (block < first) continue;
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
  cursor_[slot].store(Pack(Cursor{count, 0, 0}), std::memory_order_release);
}

void TrendHistory::MarkEmpty(int slot) {
  cursor_[slot].store(kEmpty, std::memory_order_release);
}

void TrendHistory::ClearRow(int slot, int rowLength) {
  cursor_[slot].store(kEmpty, std::memory_order_release);
  const int end = std::min(2 * rowLength, kRowStorage);
  for (int i = 0; i < end; ++i) samples_[slot][i].store(0.0f, std::memory_order_relaxed);
}

}  // namespace fbg
