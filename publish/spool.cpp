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
#include <vector>

#include "publish/spool_frame.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::string_view kSegmentSuffix = ".seg";
constexpr int kSegmentNameDigits = 20;
constexpr size_t kReadChunkBytes = size_t{256} << 10;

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

bool ReadWholeFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Valid messages at the start of a segment's bytes (after the magic).
uint64_t CountFrames(std::string_view data) {
  if (data.substr(0, kSpoolMagic.size()) != kSpoolMagic) return 0;
  data.remove_prefix(kSpoolMagic.size());
  uint64_t n = 0;
  std::string_view payload;
  size_t frame = 0;
  while (ParseSpoolFrame(data, &payload, &frame) == SpoolFrameStatus::Ok) {
    data.remove_prefix(frame);
    ++n;
  }
  return n;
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
  nextIndex_ = cursor_ = readIndex_ = 0;
  totalBytes_ = 0;
  appended_ = dropped_ = lost_ = 0;
  resumed_ = 0;
  ResetReader();
  if (!dir_.empty()) {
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
    std::string text;
    if (ReadWholeFile(dir_ + "/" + std::string(kSpoolCursorFileName), text)) {
      std::from_chars(text.data(), text.data() + text.size(), cursor_);
    }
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
    std::string data;
    for (const auto& [first, path] : found) {
      if (!ReadWholeFile(path, data)) continue;
      Segment s;
      s.first = std::max(first, nextIndex_);
      s.count = CountFrames(data);
      s.bytes = data.size();
      s.path = path;
      if (s.first != first) {
        // Overlapping numbers can only come from a damaged folder; the
        // later file keeps its messages under fresh numbers.
        const std::string renamed = SegmentPath(dir_, s.first);
        if (std::rename(path.c_str(), renamed.c_str()) == 0) s.path = renamed;
      }
      nextIndex_ = s.first + s.count;
      if (s.first + s.count <= cursor_) {
        RemoveSegment(s);
        continue;
      }
      totalBytes_ += s.bytes;
      segments_.push_back(std::move(s));
    }
    if (segments_.empty()) {
      cursor_ = std::max(cursor_, nextIndex_);
      nextIndex_ = cursor_;
    } else {
      cursor_ = std::clamp(cursor_, segments_.front().first, nextIndex_);
    }
    readIndex_ = cursor_;
    resumed_ = nextIndex_ - cursor_;
  }
  if (!StartSegment()) {
    *error = "Spool folder " + dir_ + ": " + std::strerror(lastError_);
    Close();
    return false;
  }
  UpdateCounts();
  return true;
}

bool Spool::StartSegment() {
  if (writeFd_ >= 0) {
    if (!FlushWrites()) return false;
    ::fdatasync(writeFd_);
    ::close(writeFd_);
    writeFd_ = -1;
  }
  Segment s;
  s.first = nextIndex_;
  s.bytes = kSpoolMagic.size();
  if (dir_.empty()) {
    s.memory.assign(kSpoolMagic);
  } else {
    s.path = SegmentPath(dir_, s.first);
    writeFd_ = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (writeFd_ < 0) {
      lastError_ = errno;
      return false;
    }
    writeBuffer_.assign(kSpoolMagic);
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
    std::string_view data = writeBuffer_;
    if (data.starts_with(kSpoolMagic)) data.remove_prefix(kSpoolMagic.size());
    const uint64_t n = CountFrames(std::string(kSpoolMagic) + std::string(data));
    Segment& s = segments_.back();
    lost_ += n;
    s.count -= std::min(s.count, n);
    s.bytes -= std::min<uint64_t>(s.bytes, writeBuffer_.size());
    totalBytes_ -= std::min<uint64_t>(totalBytes_, writeBuffer_.size());
    nextIndex_ -= std::min(nextIndex_, n);
    readIndex_ = std::min(readIndex_, nextIndex_);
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
  const size_t frame = kSpoolFrameHeaderBytes + payload.size();
  AppendSpoolFrame(dir_.empty() ? s->memory : writeBuffer_, payload);
  s->count += 1;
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

void Spool::DropOldest() {
  const Segment s = std::move(segments_.front());
  segments_.pop_front();
  const uint64_t end = s.first + s.count;
  if (end > cursor_) {
    dropped_ += end - std::max(cursor_, s.first);
    cursor_ = end;
    cursorDirty_ = true;
  }
  readIndex_ = std::max(readIndex_, cursor_);
  if (readSegmentFirst_ == s.first) ResetReader();
  totalBytes_ -= std::min(totalBytes_, s.bytes);
  RemoveSegment(s);
}

void Spool::RemoveSegment(const Segment& s) {
  if (!s.path.empty()) ::unlink(s.path.c_str());
}

void Spool::ResetReader() {
  if (readFd_ >= 0) ::close(readFd_);
  readFd_ = -1;
  readSegmentFirst_ = UINT64_MAX;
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
  if (readFd_ < 0) {
    readFd_ = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (readFd_ < 0) return false;
  }
  const size_t n = std::max(want, kReadChunkBytes);
  const size_t old = readBuffer_.size();
  readBuffer_.resize(old + n);
  ssize_t got;
  do {
    got = ::pread(readFd_, readBuffer_.data() + old, n, static_cast<off_t>(from));
  } while (got < 0 && errno == EINTR);
  readBuffer_.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
  return got > 0;
}

bool Spool::Next(uint64_t* index, std::string* payload) {
  while (readIndex_ < nextIndex_) {
    const auto it = std::find_if(segments_.begin(), segments_.end(), [&](const Segment& s) {
      return readIndex_ >= s.first && readIndex_ < s.first + s.count;
    });
    if (it == segments_.end()) {
      // Numbers no segment holds (removed, or lost in a failed write): on to
      // the next message that is held.
      uint64_t next = nextIndex_;
      for (const Segment& s : segments_) {
        if (s.count > 0 && s.first > readIndex_) {
          next = s.first;
          break;
        }
      }
      readIndex_ = next;
      continue;
    }
    const Segment& s = *it;
    if (readSegmentFirst_ != s.first || readPosIndex_ > readIndex_) {
      ResetReader();
      readSegmentFirst_ = s.first;
      readBufferOffset_ = kSpoolMagic.size();
      readPosIndex_ = s.first;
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
      if (ReadMore(s, want)) continue;
    }
    if (status != SpoolFrameStatus::Ok) {
      // Damaged or unreadable from here on: its remaining numbers are skipped.
      readIndex_ = s.first + s.count;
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
    const Segment s = std::move(segments_.front());
    segments_.pop_front();
    if (readSegmentFirst_ == s.first) ResetReader();
    totalBytes_ -= std::min(totalBytes_, s.bytes);
    RemoveSegment(s);
  }
  UpdateCounts();
}

bool Spool::SaveCursor() {
  if (!cursorDirty_ || dir_.empty()) return true;
  const std::string path = dir_ + "/" + std::string(kSpoolCursorFileName);
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  const std::string text = std::to_string(cursor_) + "\n";
  const bool ok = WriteAll(fd, text.data(), text.size()) && ::fdatasync(fd) == 0;
  if (!ok) lastError_ = errno;
  ::close(fd);
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    if (ok) lastError_ = errno;
    return false;
  }
  cursorDirty_ = false;
  return true;
}

bool Spool::Sync() {
  bool ok = FlushWrites();
  if (writeFd_ >= 0 && ::fdatasync(writeFd_) != 0) {
    lastError_ = errno;
    ok = false;
  }
  return SaveCursor() && ok;
}

void Spool::Close() {
  if (writeFd_ >= 0) {
    Sync();
    ::close(writeFd_);
    writeFd_ = -1;
  }
  ResetReader();
  // A last segment with no message is left out of the folder.
  if (!segments_.empty() && segments_.back().count == 0) RemoveSegment(segments_.back());
  segments_.clear();
  writeBuffer_.clear();
}

void Spool::UpdateCounts() {
  pendingShown_.store(nextIndex_ - cursor_, kRelaxed);
  bytesShown_.store(totalBytes_, kRelaxed);
  droppedShown_.store(dropped_, kRelaxed);
  lostShown_.store(lost_, kRelaxed);
  appendedShown_.store(appended_, kRelaxed);
}

SpoolCounts Spool::Counts() const {
  SpoolCounts c;
  c.appended = appendedShown_.load(kRelaxed);
  c.dropped = droppedShown_.load(kRelaxed);
  c.lost = lostShown_.load(kRelaxed);
  c.pending = pendingShown_.load(kRelaxed);
  c.bytes = bytesShown_.load(kRelaxed);
  c.resumed = resumed_.load(kRelaxed);
  return c;
}

}  // namespace fbg
