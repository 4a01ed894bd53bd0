#pragma once
// The two banks of buffered samples of a recording. The sampler fills the
// bank named by RecordBank; the writer writes out the other one once it is
// full and then empties it.
//
// Threads: one sampler and one writer, no lock. A bank's samples belong to
// the sampler while it is RecordBank, and to the writer while it is not and
// its count is above 0. The sampler publishes a sample by storing the new
// count (release) and hands a full bank over by storing RecordBank (release);
// the writer gives a bank back by storing its count 0 (release) after the
// last read. The sampler only switches to a bank whose count is 0, so a bank
// that has not been written is never overwritten.
//
// The memory is mapped when a recording starts and given back when it ends;
// pages are touched only as samples fill them, so immediate-mode recordings
// and short buffered ones never occupy the full 1.5 GB.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "recording/record_row.h"

namespace fbg {

inline constexpr int kRecordBankCount = 2;
inline constexpr int32_t kRecordBankSamples = 100000;

class RecordBanks {
 public:
  RecordBanks() = default;
  ~RecordBanks();
  RecordBanks(const RecordBanks&) = delete;
  RecordBanks& operator=(const RecordBanks&) = delete;

  // Maps two banks of `capacity` samples each, counts 0, RecordBank 0. false
  // when the memory cannot be had. The product always uses
  // kRecordBankSamples; tests pass small banks to exercise switching.
  bool Allocate(int32_t capacity);
  void Release();
  bool Allocated() const { return memory_ != nullptr; }

  int32_t Capacity() const { return capacity_; }
  RecordSample* Samples(int bank) { return bank == 0 ? first_ : second_; }
  const RecordSample* Samples(int bank) const { return bank == 0 ? first_ : second_; }

  // Samples held per bank (0..Capacity()).
  std::atomic<int32_t> count[kRecordBankCount];
  // The bank the sampler fills (0 or 1).
  std::atomic<int32_t> RecordBank{0};
  // Samples at the start of each bank already written out: a file closed
  // before its bank is full takes the bank's first samples with it. Only
  // whoever writes the banks out touches these (the CSV writer serialises it).
  int32_t written[kRecordBankCount] = {};

 private:
  void* memory_ = nullptr;
  size_t mappedBytes_ = 0;
  int32_t capacity_ = 0;
  RecordSample* first_ = nullptr;
  RecordSample* second_ = nullptr;
};

}  // namespace fbg
