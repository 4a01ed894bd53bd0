#pragma once
// The plain text of one recording file, read front to back: a plain file as
// it is, "*.zst" through libzstd, "*.gz" through zlib (the two forms the
// recorder compresses closed files into).
//
// Threads: a stream belongs to one thread.

#include <cstddef>
#include <cstdint>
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
};

Result<std::unique_ptr<ByteStream>> OpenByteStream(const std::string& path);

// Size of the file on disk, or a reason.
Result<uint64_t> FileSizeOf(const std::string& path);

}  // namespace fbg::review
