#pragma once
// TrendHistory: per sensor slot, the newest assigned wavelengths, oldest first,
// newest at TrendLast. It doubles as the SpectrumStore: the row of sensor 0 of a
// channel holds that channel's last spectrum, sample i at index i, and
// TrendLast is then the sample count.
//
// A full row does not scroll. Each row is a ring of capacity n: a full row's
// newest sample replaces its oldest, and the row's start moves on by one.
// Appending is O(1) whatever n is and writes one sample (one cache line);
// readers get the row oldest-first through At(), or as the two runs of the
// ring (its start to its end, then the storage's start) through CopyRow().
//
// Threads: one writer (the receive worker; resets run on the window thread),
// any number of readers. The samples are written before the row's cursor is
// published (release); readers take the cursor once (acquire) and read within
// it. A reader may see a sample overwritten by a newer one while it reads;
// that is accepted, as for every other field of the tables. Whatever another
// thread does, no access leaves the row.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/limits.h"

namespace fbg {

// A snapshot of one row's position: logical row[i], i in 0..last for a
// wavelength row, is first[i] below wrap and storage[i - wrap] from there.
// For a spectrum row, last is the sample count and the samples are
// first[0 .. last-1] (a spectrum never wraps).
struct TrendRowView {
  const std::atomic<float>* first = nullptr;    // the oldest sample
  const std::atomic<float>* storage = nullptr;  // the row's storage (index 0)
  int32_t last = -1;                            // TrendLast: -1 = empty
  int32_t wrap = kTrendRowCapacity;             // the first index stored at storage[0]

  float At(int32_t i) const {
    return (i < wrap ? first[i] : storage[i - wrap]).load(std::memory_order_relaxed);
  }
  bool Empty() const { return last < 0; }
};

// Copies logical samples from .. to - 1 of the row into out[0 .. to - from - 1]
// with one run of loads per piece of the ring: the fast way to read many.
void CopyRow(const TrendRowView& row, int32_t from, int32_t to, float* out);

class TrendHistory {
 public:
  // Storage of one row: the ring.
  static constexpr int kRowStorage = kTrendRowCapacity;
  // Rows a whole number of pages apart would all fall into the same cache
  // sets and evict each other on every frame; one cache line of padding per
  // row spreads them.
  static constexpr int kRowStride = kRowStorage + 16;

  // The row of a slot as readers see it. Acquire: every sample inside the
  // returned range was written before the view was published.
  TrendRowView Row(int slot) const;

  // The index of the newest sample; -1 when the row is empty.
  int32_t TrendLast(int slot) const { return Row(slot).last; }

  // How often the row was written, for readers that keep something computed
  // from it: appends counts the appended samples, rewrites every other change
  // (reset, relayout, spectrum). Read before Row(): both count at least what
  // the view then shows, since the writer counts before it publishes.
  struct Changes {
    uint64_t appends = 0;
    uint64_t rewrites = 0;
    bool operator==(const Changes&) const = default;
  };
  Changes RowChanges(int slot) const;
  // Distinct for every TrendHistory the process creates, so a kept
  // computation never mistakes a new history at a freed one's address for it.
  uint64_t Instance() const { return instance_; }

  // The frame (as FrameTimes numbers them) of the row's newest wavelength
  // sample; 0 when none was noted: a reset or a spectrum clears it, and rows
  // filled without frames never have one. The writer notes the frame before
  // the Append it belongs to, so the append's release publishes it. Readers
  // take it after Row() (whose acquire orders it), relaxed: it is the frame
  // of the view's newest sample, or of a newer one the writer appended since.
  void NoteFrame(int slot, uint64_t frame) {
    heads_[slot].frame.store(frame, std::memory_order_relaxed);
  }
  uint64_t NewestFrame(int slot) const {
    return heads_[slot].frame.load(std::memory_order_relaxed);
  }

  // Appends wavelength x to a wavelength row whose length in use is
  // rowLength (12,288 / TrendDivisor). When the row already held a sample,
  // *step receives x minus the previous newest sample and the call returns
  // true; the first sample after a reset returns false. A row laid out for a
  // different length keeps its newest samples that fit the new length.
  // Writer thread only. Inline: the decoder appends every peak.
  bool Append(int slot, float x, int rowLength, float* step);

  // Stores a spectrum of count samples (count <= 12,288) into the slot's row
  // and publishes count as TrendLast. Writer thread only.
  void StoreSpectrum(int slot, const float* samples, int32_t count);
  // Same, for a writer that has stored the samples through SpectrumSamples().
  void PublishSpectrum(int slot, int32_t count);
  std::atomic<float>* SpectrumSamples(int slot) { return samples_[slot]; }

  // For a writer that has stored samples 0..from-1 of a spectrum through
  // SpectrumSamples(): sets samples from..count-1 to 0. Only samples that may
  // hold something are written, so a frame announcing many more samples than
  // it holds costs what its bytes cost, not a row. Writer thread only.
  void ZeroSpectrumFrom(int slot, int32_t from, int32_t count);

  // TrendLast = -1; the samples stay.
  void MarkEmpty(int slot);
  // TrendLast = -1 and the first rowLength entries = 0.
  void ClearRow(int slot, int rowLength);

 private:
  void Relayout(int slot, int32_t start, int32_t last, int32_t capacity, int newCapacity);
  void CountRewrite(int slot) { rewrites_[slot].fetch_add(1, std::memory_order_acq_rel); }

  struct Cursor {
    int32_t last;
    int32_t start;
    int32_t capacity;
  };
  // Packed: bits 0-31 last (int32), 32-47 ring start, 48-63 ring capacity
  // (0 = not laid out; a spectrum row has start 0 and capacity 0).
  static constexpr uint64_t Pack(Cursor c) {
    return static_cast<uint64_t>(static_cast<uint32_t>(c.last)) |
           (static_cast<uint64_t>(static_cast<uint16_t>(c.start)) << 32) |
           (static_cast<uint64_t>(static_cast<uint16_t>(c.capacity)) << 48);
  }
  static constexpr Cursor Unpack(uint64_t v) {
    return Cursor{static_cast<int32_t>(static_cast<uint32_t>(v)),
                  static_cast<int32_t>((v >> 32) & 0xFFFF),
                  static_cast<int32_t>((v >> 48) & 0xFFFF)};
  }
  // Append's rare cases: the first sample after a reset, a row laid out for
  // another length or holding a spectrum.
  bool AppendToNewLayout(int slot, float x, int rowLength, float* step);

  alignas(64) std::atomic<float> samples_[kSensorSlotCount][kRowStride];

  // What an append writes besides the sample itself, on the same cache line
  // (two rows a line): cursor, count, newest sample and its frame.
  struct alignas(32) RowHead {
    std::atomic<uint64_t> cursor;  // Pack(Cursor)
    // Appends come from the one writer thread only: a plain increment, no
    // locked instruction on the receive path.
    std::atomic<uint64_t> appends;
    // The newest sample of a wavelength row, kept here so an append needs no
    // read of the row's far end. Writer thread only.
    float newest;
    // NoteFrame: on the line the append writes anyway, so the receive time
    // of a sample costs no cache line of its own.
    std::atomic<uint64_t> frame;
  };
  static_assert(sizeof(RowHead) == 32, "two rows' heads per cache line, none split");
  static_assert(offsetof(RowHead, frame) == 24, "the newest frame in the head's free bytes");
  alignas(64) RowHead heads_[kSensorSlotCount];
  // Which 64-sample blocks of a row's first 12,288 places may hold something
  // other than 0: every write there marks its block; resets, which only write
  // zeros, leave the marks. Samples start at 0, so no mark is true at
  // construction.
  static constexpr int kBlockSamples = 64;
  static constexpr int kBlocks = kTrendRowCapacity / kBlockSamples;
  static constexpr int kBlockWords = (kBlocks + 63) / 64;
  void MarkWritten(int slot, int32_t place) {
    if (place >= kTrendRowCapacity) return;
    const int block = place / kBlockSamples;
    tail_[slot].dirty[block / 64] |= uint64_t{1} << (block % 64);
  }
  void MarkWrittenRange(int slot, int32_t from, int32_t end);

  struct Tail {
    uint64_t dirty[kBlockWords];
  };
  // Writer thread only.
  Tail tail_[kSensorSlotCount] = {};
  // Rewrites may come from the window thread too (resets), hence a counter
  // apart from the appends.
  std::atomic<uint64_t> rewrites_[kSensorSlotCount];
  uint64_t instance_ = NextInstance();
  // A relayout's copy of the row, kept here so that the writer never allocates.
  float relayout_[kTrendRowCapacity];
  static uint64_t NextInstance();
};

[[gnu::always_inline]] inline bool TrendHistory::Append(int slot, float x, int rowLength,
                                                        float* step) {
  RowHead& head = heads_[slot];
  // The common case works on the packed cursor itself: only last or start
  // changes.
  const uint64_t packed = head.cursor.load(std::memory_order_relaxed);
  const auto last = static_cast<int32_t>(static_cast<uint32_t>(packed));
  const auto n = static_cast<int32_t>(packed >> 48);
  if (last < 0 || n != rowLength) return AppendToNewLayout(slot, x, rowLength, step);

  std::atomic<float>* row = samples_[slot];
  head.appends.store(head.appends.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  *step = x - head.newest;
  head.newest = x;
  constexpr uint64_t kStartBits = uint64_t{0xFFFF} << 32;
  if (last + 1 < n) {
    const int32_t t = last + 1;  // start is 0 until the ring is full
    row[t].store(x, std::memory_order_relaxed);
    // The ring fills through here (or through Relayout) after every spectrum,
    // so by the time the branch below runs every place it writes is marked.
    MarkWritten(slot, t);
    // last + 1 stays below 2^16: no carry into start.
    head.cursor.store((packed & ~kStartBits) + 1, std::memory_order_release);
  } else {
    // Full: the oldest sample's place takes the new one.
    const auto start = static_cast<int32_t>((packed >> 32) & 0xFFFF);
    row[start].store(x, std::memory_order_relaxed);
    const uint64_t next = start + 1 == n ? 0 : static_cast<uint64_t>(start + 1) & 0xFFFF;
    constexpr uint64_t kCapacityBits = uint64_t{0xFFFF} << 48;
    head.cursor.store((packed & kCapacityBits) | (next << 32) | static_cast<uint32_t>(n - 1),
                      std::memory_order_release);
  }
  return true;
}

}  // namespace fbg
