/*
 * Maps and unmaps the one anonymous region holding both sample banks, with the first bank at its
 * start and the second right after it. Allocate releases any earlier mapping before mapping anew.
 * Allocate and Release both leave every count, every written mark and RecordBank at 0, so each
 * recording starts on bank 0 with empty banks.
 */
#include "recording/record_banks.h"

#include <sys/mman.h>

namespace fbg {

RecordBanks::~RecordBanks() { Release(); }

bool RecordBanks::Allocate(int32_t capacity) {
  Release();
  // A zero or negative capacity maps nothing and leaves the object released.
  if (capacity <= 0) return false;
  const size_t bankBytes = static_cast<size_t>(capacity) * sizeof(RecordSample);
  const size_t bytes = kRecordBankCount * bankBytes;
  // Anonymous pages read as zero and cost nothing until written.
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return false;
  memory_ = memory;
  mappedBytes_ = bytes;
  capacity_ = capacity;
  first_ = static_cast<RecordSample*>(memory);
  second_ = first_ + capacity;
  for (auto& c : count) c.store(0, std::memory_order_relaxed);
  for (auto& w : written) w = 0;
  RecordBank.store(0, std::memory_order_relaxed);
  return true;
}

void RecordBanks::Release() {
  // On an object already released, this only resets the fields, as the destructor may do after an
  // earlier Release.
  if (memory_ != nullptr) ::munmap(memory_, mappedBytes_);
  memory_ = nullptr;
  mappedBytes_ = 0;
  capacity_ = 0;
  first_ = second_ = nullptr;
  for (auto& c : count) c.store(0, std::memory_order_relaxed);
  for (auto& w : written) w = 0;
  RecordBank.store(0, std::memory_order_relaxed);
}

}  // namespace fbg
