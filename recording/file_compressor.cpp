/*
 * Turns a closed recording file into a sibling ".zst" or ".gz" by streaming it into a ".part"
 * file, syncing and closing that, renaming it into place and only then removing the original.
 * CompressFile holds both descriptors in Fd objects and hands them to ZstdStream or GzipStream,
 * which read 1 MiB chunks and push compressed bytes through Sink. Each failure leaves its reason
 * in CompressResult::error. FileCompressor runs CompressFile for queued paths on its own worker,
 * in queue order, calling the report after each.
 */
#include "recording/file_compressor.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/thread_name.h"
#include "sample/record_file.h"

namespace fbg {
namespace {

constexpr size_t kReadChunk = size_t{1} << 20;
constexpr int kGzipWindowBits = 15 + 16;  // 16: a gzip header instead of zlib's
constexpr int kGzipMemLevel = 8;
constexpr const char* kPartSuffix = ".part";

// Owns one descriptor and closes it when it goes out of scope, unless release() hands it over so
// that a caller can check the close itself.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// write may take fewer bytes than asked, so it loops; an interrupted call is retried, while an
// error or a write of zero bytes returns false.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Where compressed bytes go: the output file, counting them; a failed write
// leaves its reason in error.
class Sink {
 public:
  Sink(int fd, std::string& error) : fd_(fd), error_(error) {}
  // total grows before the write, so bytesOut also counts bytes whose write failed.
  bool Put(const void* data, size_t size, uint64_t& total) {
    total += size;
    if (WriteAll(fd_, data, size)) return true;
    error_ = "write: " + ErrorText(errno);
    return false;
  }

 private:
  int fd_;
  std::string& error_;
};

bool ZstdStream(int in, int out, CompressResult& r) {
  std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> ctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!ctx) {
    r.error = "zstd: no memory";
    return false;
  }
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, kZstdLevel);
  std::vector<char> inBuf(kReadChunk), outBuf(ZSTD_CStreamOutSize());
  Sink sink(out, r.error);
  // With 1 MiB reads and 4 MiB frames, the fourth read brings inFrame to 4 MiB; that chunk is
  // compressed with ZSTD_e_end, closing the frame, and inFrame starts again at 0.
  uint64_t inFrame = 0;  // text taken into the frame being written
  for (;;) {
    const ssize_t n = ::read(in, inBuf.data(), inBuf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = "read: " + ErrorText(errno);
      return false;
    }
    r.bytesIn += static_cast<uint64_t>(n);
    inFrame += static_cast<uint64_t>(n);
    const bool last = n == 0;
    // Nothing left for a new frame: the file ends with the frame before.
    if (last && inFrame == 0 && r.bytesIn > 0) return true;
    const bool endFrame = last || inFrame >= kZstdFrameBytes;
    ZSTD_inBuffer input{inBuf.data(), static_cast<size_t>(n), 0};
    for (;;) {
      ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
      const size_t left =
          ZSTD_compressStream2(ctx.get(), &output, &input, endFrame ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(left)) {
        r.error = std::string("zstd: ") + ZSTD_getErrorName(left);
        return false;
      }
      if (!sink.Put(outBuf.data(), output.pos, r.bytesOut)) return false;
      // Ending a frame must go on until zstd reports nothing left to flush; otherwise the loop
      // ends once the chunk is fully taken in.
      if (endFrame ? left == 0 : input.pos == input.size) break;
    }
    if (endFrame) inFrame = 0;
    if (last) return true;
  }
}

bool GzipStream(int in, int out, CompressResult& r) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kGzipMemLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    r.error = "gzip: cannot start";
    return false;
  }
  std::vector<unsigned char> inBuf(kReadChunk), outBuf(kReadChunk);
  Sink sink(out, r.error);
  bool ok = true;
  for (bool last = false; ok && !last;) {
    const ssize_t n = ::read(in, inBuf.data(), inBuf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = "read: " + ErrorText(errno);
      ok = false;
      break;
    }
    r.bytesIn += static_cast<uint64_t>(n);
    last = n == 0;
    z.next_in = inBuf.data();
    z.avail_in = static_cast<uInt>(n);
    // deflate is called again as long as it filled the whole output buffer, since more output may
    // be waiting; under Z_FINISH this drains the stream's end.
    do {
      z.next_out = outBuf.data();
      z.avail_out = static_cast<uInt>(outBuf.size());
      const int rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        r.error = "gzip: stream error";
        ok = false;
        break;
      }
      if (!sink.Put(outBuf.data(), outBuf.size() - z.avail_out, r.bytesOut)) {
        ok = false;
        break;
      }
    } while (z.avail_out == 0);
  }
  // Reached on every path after a successful init, failures included, so the stream's memory is
  // freed.
  deflateEnd(&z);
  return ok;
}

}  // namespace

std::string CompressedName(const std::string& path, CompressionKind kind) {
  return path + (kind == CompressionKind::Zstd ? ".zst" : ".gz");
}

CompressResult CompressFile(const std::string& path, CompressionKind kind) {
  CompressResult r;
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    r.error = path + ": " + ErrorText(errno);
    return r;
  }
  const std::string target = CompressedName(path, kind);
  const std::string part = target + kPartSuffix;
  Fd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.get() < 0) {
    r.error = part + ": " + ErrorText(errno);
    return r;
  }
  const bool streamed = kind == CompressionKind::Zstd ? ZstdStream(in.get(), out.get(), r)
                                                      : GzipStream(in.get(), out.get(), r);
  // The compressed file must be on disk before the original goes.
  const bool synced = streamed && ::fsync(out.get()) == 0;
  if (streamed && !synced) r.error = part + ": fsync: " + ErrorText(errno);
  const bool closed = ::close(out.release()) == 0;
  if (synced && !closed) r.error = part + ": close: " + ErrorText(errno);
  // The rename runs only when streaming, sync and close all succeeded. An earlier failure already
  // set the error text, so the fallback message carries the rename's errno. The part file is
  // removed either way.
  if (!streamed || !synced || !closed || ::rename(part.c_str(), target.c_str()) != 0) {
    if (r.error.empty()) r.error = target + ": " + ErrorText(errno);
    ::unlink(part.c_str());
    return r;
  }
  // The original goes only once the compressed file has its final name; if removing it fails, both
  // files stay and ok stays false.
  if (::unlink(path.c_str()) != 0) {
    r.error = path + ": not removed after compression: " + ErrorText(errno);
    return r;
  }
  r.ok = true;
  return r;
}

// worker_ is the last member declared, so the thread starts only after the queue, mutex and report
// are built.
FileCompressor::FileCompressor(CompressionKind kind, Report report)
    : kind_(kind), report_(std::move(report)), worker_(&FileCompressor::Run, this) {}

FileCompressor::~FileCompressor() { Finish(); }

void FileCompressor::Enqueue(std::string path) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(path));
  }
  wake_.notify_one();
}

// Returns only once the worker has emptied the queue; a second call finds nothing to join.
void FileCompressor::Finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void FileCompressor::Run() {
  NameThisThread(kCompressorThreadName);
  for (;;) {
    std::string path;
    {
      std::unique_lock lock(mutex_);
      // The predicate covers spurious wakeups and a notify sent before the worker waited.
      wake_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
      // The worker ends only when finishing and nothing is queued, so every path enqueued before
      // Finish is compressed.
      if (queue_.empty()) return;
      path = std::move(queue_.front());
      queue_.pop_front();
    }
    // Compression and the report run without the lock, so Enqueue never waits for a file being
    // compressed.
    const CompressResult r = CompressFile(path, kind_);
    if (report_) report_(path, r);
  }
}

}  // namespace fbg
