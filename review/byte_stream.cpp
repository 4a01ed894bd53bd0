/*
 * Opens a recorded file as a stream of plain bytes, choosing from the name's suffix whether to
 * read it as is, inflate it as gzip or zlib, or decompress it as zstd. Each stream reads its
 * descriptor through a FileReader, which counts the raw file bytes consumed for FileBytesRead.
 * Only zstd streams can start at a file offset, and they report the end of every frame to an
 * observer.
 */
#include "review/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace fbg::review {
namespace {

constexpr size_t kFileChunk = size_t{1} << 20;
constexpr int kGzipAutoWindowBits = 15 + 32;  // 32: a gzip or zlib header, told apart

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The open descriptor of a file, closed with the stream.
class FileReader {
 public:
  // start is the offset already skipped, so Bytes counts from the beginning of the file.
  explicit FileReader(int fd, std::string path, uint64_t start = 0)
      : fd_(fd), path_(std::move(path)), bytes_(start) {
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  ~FileReader() { close(fd_); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Retries reads interrupted by a signal; 0 means end of file, and any other error becomes a
  // failure naming the path.
  Result<size_t> Read(char* out, size_t room) {
    for (;;) {
      const ssize_t n = read(fd_, out, room);
      if (n >= 0) {
        bytes_ += static_cast<uint64_t>(n);
        return static_cast<size_t>(n);
      }
      if (errno != EINTR) return Fail("cannot read " + path_ + ": " + std::strerror(errno));
    }
  }
  uint64_t Bytes() const { return bytes_; }
  const std::string& Path() const { return path_; }

 private:
  int fd_;
  std::string path_;
  uint64_t bytes_ = 0;
};

class PlainStream final : public ByteStream {
 public:
  explicit PlainStream(int fd, std::string path) : file_(fd, std::move(path)) {}
  Result<size_t> Read(char* out, size_t room) override { return file_.Read(out, room); }
  uint64_t FileBytesRead() const override { return file_.Bytes(); }

 private:
  FileReader file_;
};

class ZstdStream final : public ByteStream {
 public:
  ZstdStream(int fd, std::string path, uint64_t start)
      : file_(fd, std::move(path), start), ctx_(ZSTD_createDStream()), in_(ZSTD_DStreamInSize()) {}
  ~ZstdStream() override { ZSTD_freeDStream(ctx_); }

  Result<size_t> Read(char* out, size_t room) override {
    ZSTD_outBuffer output{out, room, 0};
    // Loops until at least one plain byte comes out, because a return of 0 means the end of the
    // stream to the caller; input is refilled only once fully consumed.
    while (output.pos == 0) {
      if (input_.pos == input_.size) {
        const auto n = file_.Read(in_.data(), in_.size());
        if (!n) return n.GetProblem();
        if (*n == 0) {
          // End of file inside a frame is an error; frameEnded_ starts true, so an empty file
          // simply yields 0 bytes.
          if (!frameEnded_) return Fail(file_.Path() + ": the compressed data ends early");
          return size_t{0};
        }
        input_ = ZSTD_inBuffer{in_.data(), *n, 0};
      }
      const size_t left = ZSTD_decompressStream(ctx_, &output, &input_);
      if (ZSTD_isError(left)) {
        return Fail(file_.Path() + ": zstd: " + ZSTD_getErrorName(left));
      }
      // ZSTD_decompressStream returns 0 once a frame is fully decoded and flushed.
      frameEnded_ = left == 0;
      if (frameEnded_ && frameObserver_) {
        // The offset just past the frame is the bytes read minus the input not yet consumed: 1000
        // read with 200 left gives 800, an offset OpenByteStream accepts as fileOffset.
        frameObserver_(file_.Bytes() - (input_.size - input_.pos), plain_ + output.pos);
      }
    }
    plain_ += output.pos;
    return output.pos;
  }
  uint64_t FileBytesRead() const override { return file_.Bytes(); }

 private:
  FileReader file_;
  ZSTD_DStream* ctx_;
  std::vector<char> in_;
  ZSTD_inBuffer input_{nullptr, 0, 0};
  bool frameEnded_ = true;
  uint64_t plain_ = 0;  // plain bytes handed out
};

class GzipStream final : public ByteStream {
 public:
  GzipStream(int fd, std::string path) : file_(fd, std::move(path)), in_(kFileChunk) {
    ok_ = inflateInit2(&z_, kGzipAutoWindowBits) == Z_OK;
  }
  ~GzipStream() override {
    if (ok_) inflateEnd(&z_);
  }

  Result<size_t> Read(char* out, size_t room) override {
    if (!ok_) return Fail(file_.Path() + ": gzip: cannot start");
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(room);
    // Loops until some output appears; Z_BUF_ERROR only means no progress with the present input,
    // so the loop refills and tries again.
    while (z_.avail_out == room) {
      if (z_.avail_in == 0) {
        const auto n = file_.Read(in_.data(), in_.size());
        if (!n) return n.GetProblem();
        if (*n == 0) {
          if (!streamEnded_) return Fail(file_.Path() + ": the compressed data ends early");
          break;
        }
        z_.next_in = reinterpret_cast<Bytef*>(in_.data());
        z_.avail_in = static_cast<uInt>(*n);
      }
      // A member that ended is reset only after more input arrived, so trailing end of file breaks
      // out above without a reset.
      if (streamEnded_) {  // concatenated members, as gzip allows
        inflateReset(&z_);
        streamEnded_ = false;
      }
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        streamEnded_ = true;
      } else if (r != Z_OK && r != Z_BUF_ERROR) {
        return Fail(file_.Path() + ": gzip: " + (z_.msg ? z_.msg : "damaged data"));
      }
    }
    return room - z_.avail_out;
  }
  uint64_t FileBytesRead() const override { return file_.Bytes(); }

 private:
  FileReader file_;
  std::vector<char> in_;
  z_stream z_{};
  bool ok_ = false;
  bool streamEnded_ = false;
};

}  // namespace

Compression CompressionOf(const std::string& path) {
  if (EndsWith(path, ".zst")) return Compression::Zstd;
  if (EndsWith(path, ".gz")) return Compression::Gzip;
  return Compression::None;
}

Result<std::unique_ptr<ByteStream>> OpenByteStream(const std::string& path, uint64_t fileOffset) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("cannot open " + path + ": " + std::strerror(errno));
  // Only zstd streams seek; plain and gzip streams ignore fileOffset and read from the start.
  if (fileOffset > 0 && CompressionOf(path) == Compression::Zstd &&
      lseek(fd, static_cast<off_t>(fileOffset), SEEK_SET) < 0) {
    // errno is saved before close, which could overwrite it.
    const int e = errno;
    close(fd);
    return Fail("cannot read " + path + ": " + std::strerror(e));
  }
  std::unique_ptr<ByteStream> stream;
  switch (CompressionOf(path)) {
    case Compression::None:
      stream = std::make_unique<PlainStream>(fd, path);
      break;
    case Compression::Zstd:
      stream = std::make_unique<ZstdStream>(fd, path, fileOffset);
      break;
    case Compression::Gzip:
      stream = std::make_unique<GzipStream>(fd, path);
      break;
  }
  // The stream now owns fd and closes it when destroyed.
  return stream;
}

Result<uint64_t> FileSizeOf(const std::string& path) {
  // The size comes from the path, not from an open descriptor, so for compressed files it is the
  // compressed size.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return Fail("cannot open " + path + ": " + std::strerror(errno));
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace fbg::review
