#pragma once
// The plain text of one recording file, read front to back: a plain file as
// it is, "*.zst" through libzstd, "*.gz" through zlib (the two forms the
// recorder compresses closed files into).
//
// Threads: a stream belongs to one thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"

namespace fbg::review {

enum class Compression : uint8_t { None, Zstd, Gzip };

// By the file name's ending.
Compression CompressionOf(const std::string& path);

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Up to room bytes of plain text into out; 0 at the end. Fails with the
  // file's name and the system's or the library's reason.
  virtual Result<size_t> Read(char* out, size_t room) = 0;
  // Bytes of the file itself consumed so far (compressed bytes for a
  // compressed file), for progress.
  virtual uint64_t FileBytesRead() const = 0;

  // A zstd stream calls observer at the start of every further frame with
  // where it starts in the file and in the plain text (counted from where
  // the stream was opened); a reader can later open the file there.
  using FrameObserver = std::function<void(uint64_t fileOffset, uint64_t plainOffset)>;
  void ObserveFrames(FrameObserver observer) { frameObserver_ = std::move(observer); }

 protected:
  FrameObserver frameObserver_;
};

// Opens path for reading from its start, or, for a zstd file, from the
// frame that starts at fileOffset (a place ObserveFrames reported).
Result<std::unique_ptr<ByteStream>> OpenByteStream(const std::string& path,
                                                   uint64_t fileOffset = 0);

// Size of the file on disk, or a reason.
Result<uint64_t> FileSizeOf(const std::string& path);

}  // namespace fbg::review
