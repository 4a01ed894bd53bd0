#include "publish/spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "publish/spool_frame.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::string_view kSegmentSuffix = ".seg";
constexpr int kSegmentNameDigits = 20;
constexpr size_t kReadChunkBytes = size_t{256} << 10;
// The cursor file holds two numbers; anything longer is not ours.
constexpr off_t kMaxCursorFileBytes = 64;
// Segment files kept open from the start (a huge spool limit must not run
// the process out of descriptors); the others are opened by path to be read.
constexpr size_t kMaxOpenSegments = 512;

std::string SegmentPath(const std::string& dir, uint64_t first) {
  char name[32];
  std::snprintf(name, sizeof name, "%0*llu", kSegmentNameDigits,
                static_cast<unsigned long long>(first));
  return dir + "/" + name + std::string(kSegmentSuffix);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The whole content of fd, from offset 0.
bool ReadAll(int fd, std::string& out) {
  out.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
  }
}

struct CursorFile {
  bool found = false;     // there is a file
  bool readable = false;  // it starts with a number
  uint64_t cursor = 0;
  bool hasNext = false;  // the next number follows (written since numbers persist)
  uint64_t next = 0;
};

CursorFile ReadCursorFile(const std::string& path) {
  CursorFile c;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return c;
  c.found = true;
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxCursorFileBytes) {
    ReadAll(fd, text);
  }
  ::close(fd);
  const char* p = text.data();
  const char* end = p + text.size();
  auto r = std::from_chars(p, end, c.cursor);
  if (r.ec != std::errc() || (r.ptr != end && *r.ptr != '\n')) {
    c.cursor = 0;
    return c;
  }
  c.readable = true;
  p = r.ptr;
  if (p != end) ++p;
  r = std::from_chars(p, end, c.next);
  c.hasNext = r.ec == std::errc();
  return c;
}

std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Spool::~Spool() { Close(); }

bool Spool::Open(const std::string& dir, uint64_t maxBytes, std::string* error) {
  Close();
  dir_ = dir;
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  maxBytes_ = std::max<uint64_t>(maxBytes, 2 * kMinSpoolSegmentBytes);
  segmentBytes_ = std::clamp<uint64_t>(maxBytes_ / 8, kMinSpoolSegmentBytes, kMaxSpoolSegmentBytes);
  segments_.clear();
  released_.clear();
  notices_.clear();
  nextIndex_ = cursor_ = readIndex_ = nextSaved_ = unheldAhead_ = 0;
  cursorDirty_ = false;
  totalBytes_ = 0;
  appended_ = dropped_ = lost_ = damaged_ = 0;
  resumed_ = 0;
  ResetReader();
  if (!dir_.empty() && !LoadFolder(error)) {
    Close();
    return false;
  }
  if (!StartSegment()) {
    *error = "Spool folder " + dir_ + ": " + std::strerror(lastError_);
    Close();
    return false;
  }
  UpdateCounts();
  return true;
}

bool Spool::LoadFolder(std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) {
    *error = "Spool folder " + dir_ + ": " + ec.message();
    return false;
  }
  // Write access is tried now, not at the first message.
  if (::access(dir_.c_str(), W_OK | X_OK) != 0) {
    *error = "Spool folder " + dir_ + ": " + std::strerror(errno);
    return false;
  }
  const CursorFile saved = ReadCursorFile(dir_ + "/" + std::string(kSpoolCursorFileName));
  std::vector<std::pair<uint64_t, std::string>> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != kSegmentNameDigits + kSegmentSuffix.size() ||
        !name.ends_with(kSegmentSuffix)) {
      continue;
    }
    uint64_t first = 0;
    const auto r = std::from_chars(name.data(), name.data() + kSegmentNameDigits, first);
    if (r.ec == std::errc() && r.ptr == name.data() + kSegmentNameDigits) {
      found.emplace_back(first, entry.path().string());
    }
  }
  std::sort(found.begin(), found.end());

  // Each file's whole frames. A file too short to hold one is removed (a
  // crash right after a rollover leaves it); its name still bounds the
  // numbering from below.
  struct Loaded {
    Segment segment;
    SpoolScan scan;
  };
  std::vector<Loaded> loaded;
  uint64_t numbersFrom = 0;
  uint64_t foundBytes = 0;
  std::string data;
  for (const auto& [first, path] : found) {
    Loaded l;
    l.segment.first = first;
    l.segment.path = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, data)) {
      if (data.size() <= kSpoolMagic.size()) {
        ::close(fd);
        ::unlink(path.c_str());
        numbersFrom = std::max(numbersFrom, first);
        continue;
      }
      // A damaged magic costs nothing more: the frames behind it are checked one by one.
      l.scan = ScanSpoolFrames(std::string_view(data).substr(kSpoolMagic.size()));
      l.segment.bytes = data.size();
      if (loaded.size() < kMaxOpenSegments) {
        l.segment.fd = fd;
      } else {
        ::close(fd);  // read by its path when its turn comes
      }
    } else {
      // A folder or a device in its place, or a file that cannot be read:
      // whatever it held is gone, and it is left as it is.
      if (fd >= 0) ::close(fd);
      l.segment.foreign = true;
      l.scan.gaps = 1;
      l.scan.leadingGap = l.scan.trailingGap = true;
    }
    foundBytes += l.segment.bytes;
    loaded.push_back(std::move(l));
  }

  // Numbering: a segment covers the numbers up to the next one's name, the
  // last one up to the saved next number. Numbers below the first damage are
  // counted from the front; the runs after it are placed against the end
  // (one number for every stretch of damage between them), so that a
  // message is never given a number below its own and taken as acknowledged.
  uint64_t next = 0;
  const uint64_t plausibleMessages = std::max(maxBytes_, foundBytes) / kSpoolFrameHeaderBytes;
  for (size_t i = 0; i < loaded.size(); ++i) {
    Segment& s = loaded[i].segment;
    const SpoolScan& scan = loaded[i].scan;
    const uint64_t name = s.first;
    s.first = std::max(name, next);
    if (s.first != name && !s.foreign) {
      // Overlapping numbers can only come from a damaged folder; the later
      // file keeps its messages under fresh numbers.
      const std::string renamed = SegmentPath(dir_, s.first);
      if (std::rename(s.path.c_str(), renamed.c_str()) == 0) s.path = renamed;
    }
    uint64_t end = s.first + scan.frames + scan.gaps;
    if (i + 1 < loaded.size()) {
      end = std::max(end, loaded[i + 1].segment.first);
    } else if (saved.hasNext && saved.next > s.first && saved.next - s.first <= plausibleMessages) {
      end = std::max(end, saved.next);
    }
    s.count = end - s.first;
    size_t k = 0;
    if (!scan.runs.empty() && !scan.leadingGap) {
      s.runs.push_back({s.first, kSpoolMagic.size() + scan.runs[0].offset, scan.runs[0].frames});
      k = 1;
    }
    std::vector<Run> packed;
    uint64_t top = end - (scan.trailingGap ? 1 : 0);
    for (size_t j = scan.runs.size(); j-- > k;) {
      const SpoolFrameRun& r = scan.runs[j];
      packed.push_back({top - r.frames, kSpoolMagic.size() + r.offset, r.frames});
      top -= r.frames + 1;
    }
    s.runs.insert(s.runs.end(), packed.rbegin(), packed.rend());
    next = end;
    segments_.push_back(std::move(s));
  }
  if (saved.hasNext && saved.next > next &&
      saved.next - (segments_.empty() ? saved.cursor : next) <= plausibleMessages) {
    next = saved.next;  // an emptied or deleted last segment held these
  }
  nextIndex_ = std::max(next, numbersFrom);
  nextSaved_ = saved.hasNext ? saved.next : UINT64_MAX;

  // The cursor: only ever a number the spool gave.
  uint64_t held = 0;
  for (const Segment& s : segments_) held += HeldFrom(s, 0);
  const uint64_t firstNumber = segments_.empty() ? nextIndex_ : segments_.front().first;
  cursor_ = saved.cursor;
  const std::string where = "spool " + dir_ + ": ";
  if (segments_.empty()) {
    nextIndex_ = std::max(nextIndex_, cursor_);
  } else if (!saved.readable) {
    cursor_ = firstNumber;
    cursorDirty_ = true;
    if (held > 0) {
      Note(where + (saved.found ? "the cursor file cannot be read" : "no cursor file") +
           ", every message held is sent again (" + Count(held, "message", "messages") + ")");
    }
  } else if (cursor_ > nextIndex_ || (saved.hasNext && cursor_ > saved.next)) {
    Note(where + "the cursor " + std::to_string(cursor_) +
         " is beyond the numbers the spool gave (up to " + std::to_string(nextIndex_) +
         "): not taken, every message held is sent again (" + Count(held, "message", "messages") +
         ")");
    cursor_ = firstNumber;
    cursorDirty_ = true;
  }
  // Wholly acknowledged segments are left from an earlier stop.
  while (!segments_.empty() && segments_.front().first + segments_.front().count <= cursor_) {
    Segment& s = segments_.front();
    if (s.fd >= 0) ::close(s.fd);
    if (!s.foreign) ::unlink(s.path.c_str());
    segments_.pop_front();
  }
  for (const Segment& s : segments_) totalBytes_ += s.bytes;
  damaged_ = UnheldFrom(cursor_);
  if (damaged_ > 0) {
    Note(where + Count(damaged_, "message", "messages") +
         " not yet delivered cannot be read (damaged, torn, emptied or missing segment "
         "files) and are lost");
  }
  SkipUnheldAtCursor();
  readIndex_ = cursor_;
  unheldAhead_ = UnheldFrom(cursor_);
  resumed_ = nextIndex_ - cursor_ - unheldAhead_;
  return true;
}

bool Spool::StartSegment() {
  if (writeFd_ >= 0) {
    if (!FlushWrites()) return false;
    ::fdatasync(writeFd_);
    writeFd_ = -1;  // stays open as the segment's own, for reading
  }
  Segment s;
  s.first = nextIndex_;
  s.bytes = kSpoolMagic.size();
  s.runs.push_back({s.first, kSpoolMagic.size(), 0});
  if (dir_.empty()) {
    s.memory.assign(kSpoolMagic);
  } else {
    s.path = SegmentPath(dir_, s.first);
    // Never a file that is there already: it may hold messages.
    s.fd = ::open(s.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (s.fd < 0) {
      lastError_ = errno;
      return false;
    }
    // The magic goes in at once: a segment file is never without it.
    if (!WriteAll(s.fd, kSpoolMagic.data(), kSpoolMagic.size())) {
      lastError_ = errno;
      ::close(s.fd);
      ::unlink(s.path.c_str());
      return false;
    }
    writeFd_ = s.fd;
  }
  totalBytes_ += s.bytes;
  segments_.push_back(std::move(s));
  return true;
}

bool Spool::FlushWrites() {
  if (writeBuffer_.empty() || writeFd_ < 0) return true;
  const bool ok = WriteAll(writeFd_, writeBuffer_.data(), writeBuffer_.size());
  if (!ok) {
    lastError_ = errno;
    // The messages of the failed batch never reach the file: count them and
    // take them out of the numbering the reader follows.
    const uint64_t n = ScanSpoolFrames(writeBuffer_).frames;
    Segment& s = segments_.back();
    Run& r = s.runs.back();
    lost_ += n;
    r.frames -= std::min(r.frames, n);
    s.count -= std::min(s.count, n);
    s.bytes -= std::min<uint64_t>(s.bytes, writeBuffer_.size());
    totalBytes_ -= std::min<uint64_t>(totalBytes_, writeBuffer_.size());
    nextIndex_ -= std::min(nextIndex_, n);
    readIndex_ = std::min(readIndex_, nextIndex_);
    // Only the failed batch is cut off; what was written before stays.
    if (::ftruncate(writeFd_, static_cast<off_t>(s.bytes)) == 0) {
      ::lseek(writeFd_, 0, SEEK_END);
    }
  }
  writeBuffer_.clear();
  UpdateCounts();
  return ok;
}

bool Spool::Append(std::string_view payload) {
  if (segments_.empty()) return false;
  Segment* s = &segments_.back();
  if (s->count > 0 && s->bytes + kSpoolFrameHeaderBytes + payload.size() > segmentBytes_) {
    if (!StartSegment()) {
      ++lost_;
      UpdateCounts();
      return false;
    }
    s = &segments_.back();
  }
  // After damage found in the segment being written, new frames start a run of their own.
  if (s->runs.empty() || s->runs.back().index + s->runs.back().frames != nextIndex_) {
    s->runs.push_back({nextIndex_, s->bytes, 0});
  }
  const size_t frame = kSpoolFrameHeaderBytes + payload.size();
  AppendSpoolFrame(dir_.empty() ? s->memory : writeBuffer_, payload);
  s->count += 1;
  s->runs.back().frames += 1;
  s->bytes += frame;
  totalBytes_ += frame;
  ++nextIndex_;
  ++appended_;
  // Handed to the kernel at once, so that a killed program loses nothing;
  // only the fsync waits for the batch.
  const bool ok = FlushWrites();
  while (totalBytes_ > maxBytes_ && segments_.size() > 1) DropOldest();
  if (totalBytes_ > maxBytes_ && segments_.size() == 1 && segments_.back().count > 0 &&
      StartSegment()) {
    while (totalBytes_ > maxBytes_ && segments_.size() > 1) DropOldest();
  }
  UpdateCounts();
  return ok;
}

bool Spool::TakeNotice(std::string* text) {
  if (notices_.empty()) return false;
  *text = std::move(notices_.front());
  notices_.erase(notices_.begin());
  return true;
}

void Spool::Note(std::string text) { notices_.push_back(std::move(text)); }

void Spool::DropOldest() {
  Segment s = std::move(segments_.front());
  segments_.pop_front();
  const uint64_t end = s.first + s.count;
  if (end > cursor_) {
    // Numbers it no longer held were counted as damaged when found.
    dropped_ += HeldFrom(s, cursor_);
    cursor_ = end;
    cursorDirty_ = true;
    unheldAhead_ = UnheldFrom(cursor_);
  }
  readIndex_ = std::max(readIndex_, cursor_);
  totalBytes_ -= std::min(totalBytes_, s.bytes);
  Unlist(s);
}

void Spool::Unlist(Segment& s) {
  if (readSegmentFirst_ == s.first) ResetReader();
  if (s.fd >= 0) {
    ::close(s.fd);
    if (s.fd == writeFd_) writeFd_ = -1;
    s.fd = -1;
  }
  // Removed only once the cursor on disk is past it: a crash in between
  // must not make its acknowledged numbers look lost.
  if (!s.removed && !s.foreign && !s.path.empty()) released_.push_back(s.path);
}

void Spool::RemoveReleased() {
  for (const std::string& path : released_) ::unlink(path.c_str());
  released_.clear();
}

uint64_t Spool::HeldFrom(const Segment& s, uint64_t from) {
  uint64_t n = 0;
  for (const Run& r : s.runs) {
    const uint64_t end = r.index + r.frames;
    if (end > from) n += end - std::max(r.index, from);
  }
  return n;
}

uint64_t Spool::UnheldFrom(uint64_t from) const {
  uint64_t held = 0;
  for (const Segment& s : segments_) held += HeldFrom(s, from);
  const uint64_t numbers = nextIndex_ > from ? nextIndex_ - from : 0;
  return numbers - std::min(numbers, held);
}

void Spool::SkipUnheldAtCursor() {
  // Numbers at the cursor that nothing holds were counted as damaged; the
  // cursor passes them so that the next start does not count them again.
  uint64_t firstHeld = nextIndex_;
  for (const Segment& s : segments_) {
    for (const Run& r : s.runs) {
      if (r.frames > 0 && r.index + r.frames > cursor_) {
        firstHeld = std::min(firstHeld, std::max(r.index, cursor_));
      }
    }
  }
  if (firstHeld > cursor_) {
    cursor_ = firstHeld;
    cursorDirty_ = true;
    readIndex_ = std::max(readIndex_, cursor_);
  }
}

void Spool::Lose(Run& r, uint64_t from) {
  const uint64_t end = r.index + r.frames;
  const uint64_t counted = std::max(from, cursor_);
  const uint64_t n = end > counted ? end - counted : 0;
  r.frames = from - r.index;
  if (n == 0) return;
  damaged_ += n;
  unheldAhead_ = UnheldFrom(cursor_);
  Note("spool " + dir_ + ": " + Count(n, "message", "messages") +
       " can no longer be read (segment damaged or unreadable) and " + (n == 1 ? "is" : "are") +
       " lost");
  UpdateCounts();
}

void Spool::CheckRemoved() {
  if (dir_.empty()) return;
  uint64_t files = 0;
  uint64_t held = 0;
  bool liveGone = false;
  for (Segment& s : segments_) {
    struct stat st {};
    if (s.removed || s.fd < 0 || ::fstat(s.fd, &st) != 0 || st.st_nlink > 0) continue;
    s.removed = true;
    ++files;
    held += HeldFrom(s, cursor_);
    if (&s == &segments_.back()) liveGone = true;
  }
  if (files == 0) return;
  const std::string what = Count(held, "message", "messages");
  const std::string fate = " stay readable only until the stop: " + what +
                           " not delivered by then will be counted as lost";
  std::error_code ec;
  if (std::filesystem::is_directory(dir_, ec)) {
    Note("spool " + dir_ + ": " + Count(files, "segment file was", "segment files were") +
         " deleted; the " + what + " in them" + fate);
  } else {
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
      lastError_ = ec.value();
      Note("spool folder " + dir_ + " was deleted and cannot be made again (" + ec.message() +
           "); the " + what + " held" + fate);
      return;
    }
    Note("spool folder " + dir_ + " was deleted: made again for new messages; the " + what +
         " held" + fate);
  }
  cursorDirty_ = true;  // the cursor file goes into the folder made again
  if (liveGone && !StartSegment()) {
    Note("spool " + dir_ + ": no new segment: " + std::strerror(lastError_));
  }
}

void Spool::ForgetRemoved() {
  uint64_t n = 0;
  for (Segment& s : segments_) {
    if (!s.removed) continue;
    n += HeldFrom(s, cursor_);
    s.runs.clear();
  }
  if (n == 0) return;
  damaged_ += n;
  Note("spool " + dir_ + ": " + Count(n, "message", "messages") +
       " of deleted segment files not delivered " + (n == 1 ? "is" : "are") + " lost");
  SkipUnheldAtCursor();
  unheldAhead_ = UnheldFrom(cursor_);
  UpdateCounts();
}

void Spool::ResetReader() {
  if (readFd_ >= 0) ::close(readFd_);
  readFd_ = -1;
  readSegmentFirst_ = UINT64_MAX;
  readRunIndex_ = UINT64_MAX;
  readBuffer_.clear();
  readBufferOffset_ = 0;
  readPos_ = 0;
  readPosIndex_ = 0;
}

bool Spool::ReadMore(const Segment& s, size_t want) {
  // Drop what has been read, then append at least `want` more bytes.
  readBufferOffset_ += readPos_;
  readBuffer_.erase(0, readPos_);
  readPos_ = 0;
  const uint64_t from = readBufferOffset_ + readBuffer_.size();
  if (dir_.empty()) {
    if (from >= s.memory.size()) return false;
    readBuffer_.append(s.memory, from, std::max(want, kReadChunkBytes));
    return true;
  }
  if (&s == &segments_.back() && !FlushWrites()) return false;
  int fd = s.fd;
  if (fd < 0) {
    if (readFd_ < 0) readFd_ = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (readFd_ < 0) return false;
    fd = readFd_;
  }
  const size_t n = std::max(want, kReadChunkBytes);
  const size_t old = readBuffer_.size();
  readBuffer_.resize(old + n);
  ssize_t got;
  do {
    got = ::pread(fd, readBuffer_.data() + old, n, static_cast<off_t>(from));
  } while (got < 0 && errno == EINTR);
  readBuffer_.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
  return got > 0;
}

bool Spool::Next(uint64_t* index, std::string* payload) {
  while (readIndex_ < nextIndex_) {
    // The run holding readIndex_, or the first held number after it:
    // numbers no run holds were counted when found.
    Segment* seg = nullptr;
    Run* run = nullptr;
    for (Segment& s : segments_) {
      if (s.first + s.count <= readIndex_) continue;
      for (Run& r : s.runs) {
        if (r.frames > 0 && r.index + r.frames > readIndex_) {
          seg = &s;
          run = &r;
          break;
        }
      }
      if (run != nullptr) break;
    }
    if (run == nullptr) {
      readIndex_ = nextIndex_;
      break;
    }
    readIndex_ = std::max(readIndex_, run->index);
    if (readSegmentFirst_ != seg->first || readRunIndex_ != run->index ||
        readPosIndex_ > readIndex_) {
      ResetReader();
      readSegmentFirst_ = seg->first;
      readRunIndex_ = run->index;
      readBufferOffset_ = run->offset;
      readPosIndex_ = run->index;
    }
    std::string_view body;
    size_t frame = 0;
    const auto status =
        ParseSpoolFrame(std::string_view(readBuffer_).substr(readPos_), &body, &frame);
    if (status == SpoolFrameStatus::Incomplete) {
      const size_t have = readBuffer_.size() - readPos_;
      size_t want = kSpoolFrameHeaderBytes;
      if (have >= kSpoolFrameHeaderBytes) {
        uint32_t length = 0;
        std::memcpy(&length, readBuffer_.data() + readPos_, sizeof length);  // little-endian host
        want = kSpoolFrameHeaderBytes + length - have;
      }
      if (ReadMore(*seg, want)) continue;
      // A failed write took its batch out of the numbering: nothing lost here.
      if (readPosIndex_ >= run->index + run->frames) continue;
    }
    if (status != SpoolFrameStatus::Ok) {
      // Damaged since it was read at the start, or the file cannot be read.
      Lose(*run, readPosIndex_);
      ResetReader();
      continue;
    }
    const uint64_t at = readPosIndex_;
    readPos_ += frame;
    ++readPosIndex_;
    if (at < readIndex_) continue;  // skipping to readIndex_ after a reset
    payload->assign(body);
    *index = at;
    readIndex_ = at + 1;
    return true;
  }
  return false;
}

void Spool::Rewind() {
  readIndex_ = cursor_;
  ResetReader();
}

void Spool::Release(uint64_t firstUnacknowledged) {
  if (firstUnacknowledged <= cursor_) return;
  cursor_ = std::min(firstUnacknowledged, nextIndex_);
  cursorDirty_ = true;
  readIndex_ = std::max(readIndex_, cursor_);
  while (segments_.size() > 1 && segments_.front().first + segments_.front().count <= cursor_) {
    Segment s = std::move(segments_.front());
    segments_.pop_front();
    totalBytes_ -= std::min(totalBytes_, s.bytes);
    Unlist(s);
  }
  if (unheldAhead_ > 0) unheldAhead_ = UnheldFrom(cursor_);
  UpdateCounts();
}

bool Spool::SaveCursor() {
  if (dir_.empty() || (!cursorDirty_ && nextSaved_ == nextIndex_)) return true;
  const std::string path = dir_ + "/" + std::string(kSpoolCursorFileName);
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  // The first unacknowledged number, then the next number to give: numbers
  // are never given twice, even when every segment file is gone.
  const std::string text = std::to_string(cursor_) + "\n" + std::to_string(nextIndex_) + "\n";
  const bool ok = WriteAll(fd, text.data(), text.size()) && ::fdatasync(fd) == 0;
  if (!ok) lastError_ = errno;
  ::close(fd);
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    if (ok) lastError_ = errno;
    return false;
  }
  cursorDirty_ = false;
  nextSaved_ = nextIndex_;
  return true;
}

bool Spool::Sync() {
  CheckRemoved();
  bool ok = FlushWrites();
  if (writeFd_ >= 0 && ::fdatasync(writeFd_) != 0) {
    lastError_ = errno;
    ok = false;
  }
  if (!SaveCursor()) {
    // A full disk must not keep the space of removed segments: after a
    // crash before the cursor is saved they would be counted as lost, which
    // is better than a spool that never frees anything.
    if (lastError_ == ENOSPC || lastError_ == EDQUOT) RemoveReleased();
    return false;
  }
  RemoveReleased();
  return ok;
}

void Spool::Close() {
  if (!segments_.empty()) {
    CheckRemoved();
    ForgetRemoved();
    Sync();
  }
  ResetReader();
  for (Segment& s : segments_) {
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
  }
  writeFd_ = -1;
  // A last segment with no message is left out of the folder.
  if (!segments_.empty()) {
    const Segment& last = segments_.back();
    if (last.count == 0 && !last.removed && !last.path.empty()) ::unlink(last.path.c_str());
  }
  segments_.clear();
  released_.clear();
  writeBuffer_.clear();
  UpdateCounts();
}

void Spool::UpdateCounts() {
  const uint64_t ahead = nextIndex_ > cursor_ ? nextIndex_ - cursor_ : 0;
  pendingShown_.store(ahead - std::min(ahead, unheldAhead_), kRelaxed);
  bytesShown_.store(totalBytes_, kRelaxed);
  droppedShown_.store(dropped_, kRelaxed);
  lostShown_.store(lost_, kRelaxed);
  damagedShown_.store(damaged_, kRelaxed);
  appendedShown_.store(appended_, kRelaxed);
}

SpoolCounts Spool::Counts() const {
  SpoolCounts c;
  c.appended = appendedShown_.load(kRelaxed);
  c.dropped = droppedShown_.load(kRelaxed);
  c.lost = lostShown_.load(kRelaxed);
  c.damaged = damagedShown_.load(kRelaxed);
  c.pending = pendingShown_.load(kRelaxed);
  c.bytes = bytesShown_.load(kRelaxed);
  c.resumed = resumed_.load(kRelaxed);
  return c;
}

}  // namespace fbg
