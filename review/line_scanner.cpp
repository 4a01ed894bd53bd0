/*
 * Splits a recording's plain text into lines for a LineVisitor, each with its offset from the
 * start of the plain text. An uncompressed file is memory-mapped from the page holding the start
 * offset and split in place. A compressed one goes through a ByteStream into a fixed 4 MiB buffer:
 * complete lines are handed over, and the unfinished tail is moved to the front before the next
 * read. Both paths go through VisitLines, so they agree that only a last line without its line end
 * is handed over as cut.
 */
#include "review/line_scanner.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "review/byte_stream.h"

namespace fbg::review {
namespace {

// Size of the stream buffer; a line that fills it whole is handed over as damaged instead of the
// buffer growing.
constexpr size_t kScanBuffer = size_t{4} << 20;

// Lines of [begin, end) at file offset base; returns where the unfinished
// tail starts, or nullptr when visit stopped.
const char* VisitLines(const char* begin, const char* end, uint64_t base, bool atEnd,
                       const LineVisitor& visit) {
  const char* p = begin;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    // No line end is left, so the bytes from p are an unfinished tail, kept for the next read
    // unless the input is at its end.
    if (nl == nullptr) break;
    if (!visit(std::string_view(p, static_cast<size_t>(nl - p)),
               base + static_cast<uint64_t>(p - begin), true)) {
      return nullptr;
    }
    p = nl + 1;
  }
  // Only at the end is a tail handed over, as cut; visit's answer no longer matters because
  // nothing follows it.
  if (atEnd && p < end) {
    visit(std::string_view(p, static_cast<size_t>(end - p)),
          base + static_cast<uint64_t>(p - begin), false);
    return end;
  }
  // Example: "ab\ncd" not at the end hands over "ab" at base and returns a pointer to "cd" for the
  // caller to keep.
  return p;
}

// Unmaps on every return from ScanMapped once the map has succeeded; copying is deleted so the
// region is unmapped only by this one owner.
class Mapping {
 public:
  Mapping(void* data, size_t size) : data_(data), size_(size) {}
  ~Mapping() {
    if (data_ != MAP_FAILED && size_ > 0) munmap(data_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

 private:
  void* data_;
  size_t size_;
};

Status ScanMapped(const std::string& path, uint64_t from, const LineVisitor& visit) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    return Fail("cannot read " + path + ": " + std::strerror(e));
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // Nothing lies at or after from, which includes an empty file, so there are no lines, and mmap,
  // which refuses a zero length, is never called.
  if (from >= size) {
    close(fd);
    return Done();
  }
  // Map from the page holding `from` on: only the pages a view touches are
  // read in, and they go with the mapping.
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // mmap needs a page-aligned offset: with 4096-byte pages, from = 10000 maps from 8192, and the
  // lines start 1808 bytes in.
  const uint64_t start = from - from % page;
  const size_t length = static_cast<size_t>(size - start);
  void* data = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
  // errno is saved before close, which may change it.
  const int e = errno;
  close(fd);
  if (data == MAP_FAILED) return Fail("cannot map " + path + ": " + std::strerror(e));
  Mapping mapping(data, length);
  madvise(data, length, MADV_SEQUENTIAL);
  const char* base = static_cast<const char*>(data);
  // A stop from visit just ends the walk; the mapping is released on return either way.
  VisitLines(base + (from - start), base + length, from, true, visit);
  return Done();
}

}  // namespace

Status ScanStream(ByteStream& stream, uint64_t from, const LineVisitor& visit, uint64_t base) {
  std::vector<char> buffer(kScanBuffer);
  uint64_t offset = base;  // plain offset of buffer[0]
  size_t held = 0;
  // Pass over the bytes before `from`.
  while (offset < from) {
    // Reads no further than from, so the buffer holds exactly the bytes from from on once this
    // loop ends: with base 1000 and from 5000, 4000 bytes are read and dropped.
    const auto n = stream.Read(buffer.data(), std::min<uint64_t>(buffer.size(), from - offset));
    if (!n) return n.GetProblem();
    // The stream ended before from, so there are no lines.
    if (*n == 0) return Done();
    offset += *n;
  }
  bool skipping = false;  // inside a line longer than the buffer
  for (;;) {
    const auto n = stream.Read(buffer.data() + held, buffer.size() - held);
    if (!n) return n.GetProblem();
    const bool atEnd = *n == 0;
    held += *n;
    const char* begin = buffer.data();
    // Drops the bytes up to and including the next line end, then scans again from the line after
    // it.
    if (skipping) {
      const char* nl = static_cast<const char*>(std::memchr(begin, '\n', held));
      if (nl == nullptr) {
        if (atEnd) return Done();
        // The whole buffer still belongs to the long line, so it is dropped and offset moves past
        // it.
        offset += held;
        held = 0;
        continue;
      }
      skipping = false;
      const size_t skipped = static_cast<size_t>(nl + 1 - begin);
      std::memmove(buffer.data(), nl + 1, held - skipped);
      held -= skipped;
      offset += skipped;
      continue;
    }
    // offset is the plain offset of buffer[0], so each line's offset is offset plus its place in
    // the buffer.
    const char* tail = VisitLines(begin, begin + held, offset, atEnd, visit);
    // Stops on visit's false, or once the final bytes, cut tail included, have been handed over.
    if (tail == nullptr || atEnd) return Done();
    size_t used = static_cast<size_t>(tail - begin);
    if (used == 0 && held == buffer.size()) {
      // Far longer than any row: one damaged line, whatever follows up to
      // its line end passed over, so that no line can take unbounded memory.
      if (!visit(std::string_view(begin, held), offset, true)) return Done();
      skipping = true;
      used = held;
    }
    // The unfinished tail moves to the front, so the next read appends after it and offset stays
    // the plain offset of buffer[0].
    std::memmove(buffer.data(), begin + used, held - used);
    held -= used;
    offset += used;
  }
}

Status ScanLines(const std::string& path, uint64_t from, const LineVisitor& visit,
                 StreamStart start) {
  const Compression compression = CompressionOf(path);
  // Plain files are mapped, so neither a buffer nor a starting frame is involved.
  if (compression == Compression::None) return ScanMapped(path, from, visit);
  // Only a zstd file can start mid-file, and only from a frame at or before from; anything else is
  // decompressed from the start (0, 0).
  if (compression != Compression::Zstd || start.plainOffset > from) start = {};
  auto stream = OpenByteStream(path, start.fileOffset);
  if (!stream) return stream.GetProblem();
  // base is the frame's plain offset, so ScanStream passes over only the bytes between that frame
  // and from.
  return ScanStream(**stream, from, visit, start.plainOffset);
}

}  // namespace fbg::review
