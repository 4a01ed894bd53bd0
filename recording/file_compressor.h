#pragma once
// Compresses closed recording files in the background: FILE becomes FILE.zst
// (zstd, level 3) or FILE.gz (gzip), written as FILE.zst.part, synced, and
// renamed into place before FILE is removed. A crash therefore leaves FILE
// whole and readable (and at worst a stale .part beside it); nothing on the
// receive or sampling path ever waits for it.
//
// Threads: Enqueue and Finish from one controlling thread; the work runs on
// a std::thread owned here, joined by Finish or the destructor.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace fbg {

enum class CompressionKind { Zstd, Gzip };

inline constexpr int kZstdLevel = 3;
// A ".zst" file is a series of independent zstd frames, each of about this
// much text (any zstd reader reads them as one stream), so that a reader
// can start decompressing at a frame near the rows it wants.
inline constexpr uint64_t kZstdFrameBytes = uint64_t{4} << 20;

struct CompressResult {
  bool ok = false;
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
  std::string error;  // what failed, with the system's or the library's reason
};

// Compresses path into path + ".zst" / ".gz" and removes path. Blocking; any
// thread. On failure the original stays and no output is left behind.
CompressResult CompressFile(const std::string& path, CompressionKind kind);

// The file name CompressFile writes for path.
std::string CompressedName(const std::string& path, CompressionKind kind);

class FileCompressor {
 public:
  // report: called on the worker after each file (must be thread-safe).
  using Report = std::function<void(const std::string& path, const CompressResult&)>;
  FileCompressor(CompressionKind kind, Report report);
  ~FileCompressor();  // Finish()
  FileCompressor(const FileCompressor&) = delete;
  FileCompressor& operator=(const FileCompressor&) = delete;

  void Enqueue(std::string path);
  // Compresses what is queued, then joins the worker.
  void Finish();

 private:
  void Run();

  const CompressionKind kind_;
  Report report_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool finishing_ = false;
  std::thread worker_;
};

}  // namespace fbg
