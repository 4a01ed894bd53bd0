#pragma once
// An append-only array of fixed-size records that readers may read while one
// writer appends: records live in chunks that never move, and the count of
// finished records is published with release, so a reader that loads it with
// acquire sees every record below it whole. This is how a summary is usable
// while the file is still being read.
//
// Threads: Append from one writer thread; Size and Record from any thread.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace fbg::review {

template <typename T>
class PublishedArray {
 public:
  // recordSize: elements per record; chunkRecords: records per chunk;
  // maxChunks: the most chunks it will ever hold.
  PublishedArray(size_t recordSize, size_t chunkRecords, size_t maxChunks)
      : recordSize_(recordSize),
        chunkRecords_(chunkRecords),
        maxChunks_(maxChunks),
        chunks_(std::make_unique<std::atomic<T*>[]>(maxChunks)) {
    for (size_t i = 0; i < maxChunks; ++i) chunks_[i].store(nullptr, std::memory_order_relaxed);
  }
  ~PublishedArray() {
    for (size_t i = 0; i < maxChunks_; ++i) delete[] chunks_[i].load(std::memory_order_relaxed);
  }
  PublishedArray(const PublishedArray&) = delete;
  PublishedArray& operator=(const PublishedArray&) = delete;

  // Writer: copies one record. false when the array is full.
  bool Append(const T* record) {
    const size_t n = size_.load(std::memory_order_relaxed);
    const size_t chunk = n / chunkRecords_;
    if (chunk >= maxChunks_) return false;
    T* storage = chunks_[chunk].load(std::memory_order_relaxed);
    if (storage == nullptr) {
      storage = new T[chunkRecords_ * recordSize_];
      chunks_[chunk].store(storage, std::memory_order_release);
    }
    std::memcpy(storage + (n % chunkRecords_) * recordSize_, record, recordSize_ * sizeof(T));
    size_.store(n + 1, std::memory_order_release);
    return true;
  }

  size_t Size() const { return size_.load(std::memory_order_acquire); }

  // Only for i < a Size() the caller has loaded.
  const T* Record(size_t i) const {
    return chunks_[i / chunkRecords_].load(std::memory_order_acquire) +
           (i % chunkRecords_) * recordSize_;
  }

  size_t RecordSize() const { return recordSize_; }
  // Bytes held, for the memory account.
  size_t BytesHeld() const {
    const size_t n = Size();
    return ((n + chunkRecords_ - 1) / chunkRecords_) * chunkRecords_ * recordSize_ * sizeof(T);
  }

 private:
  const size_t recordSize_;
  const size_t chunkRecords_;
  const size_t maxChunks_;
  std::unique_ptr<std::atomic<T*>[]> chunks_;
  std::atomic<size_t> size_{0};
};

}  // namespace fbg::review
