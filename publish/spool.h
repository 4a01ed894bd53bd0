#pragma once
// Store-and-forward spool of outgoing messages: an append-only sequence of
// segment files in one folder (or in memory when no folder is given), each
// message framed with its length and CRC (spool_frame.h). Messages are
// numbered from 0 in the order appended; the number of the first message the
// broker has not acknowledged (the cursor) is kept in the file "cursor", so
// a restarted program hands out again everything not acknowledged: at least
// once, oldest first, never lost without being counted.
//
// Each append is written to its file at once (a killed program loses
// nothing); the fsync comes in batches, at Sync(), which the publisher calls
// every kSpoolSyncInterval (a power cut may lose that much). When the
// spool holds more than its limit, whole oldest segments are removed and
// their unacknowledged messages counted as dropped.
//
// Threads: one owner thread (the publisher's); Counts() may be read from any.

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace fbg {

inline constexpr uint64_t kMinSpoolSegmentBytes = uint64_t{64} << 10;
inline constexpr uint64_t kMaxSpoolSegmentBytes = uint64_t{8} << 20;
inline constexpr uint64_t kDefaultSpoolMaxBytes = uint64_t{256} << 20;
inline constexpr std::string_view kSpoolCursorFileName = "cursor";

struct SpoolCounts {
  uint64_t appended = 0;   // this run
  uint64_t dropped = 0;    // removed unacknowledged because the spool was full
  uint64_t lost = 0;       // could not be written to the folder
  uint64_t pending = 0;    // held, not yet acknowledged (from earlier runs too)
  uint64_t bytes = 0;      // held
  uint64_t resumed = 0;    // unacknowledged messages found at Open
};

class Spool {
 public:
  Spool() = default;
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // dir empty: in memory only. Creates dir if missing, reads the segments a
  // previous run left (a torn last message is skipped) and starts a new
  // segment. false with *error (the system's reason) when the folder cannot
  // be used; nothing is then kept.
  bool Open(const std::string& dir, uint64_t maxBytes, std::string* error);

  // Queues payload behind every message held. false when it could not be
  // written (counted lost; LastError() holds errno).
  bool Append(std::string_view payload);

  // The next message not yet handed out, oldest first; false when none.
  bool Next(uint64_t* index, std::string* payload);

  // Hands out again from the first unacknowledged message (after a lost
  // connection, whatever was in flight is sent again).
  void Rewind();

  // Every message below firstUnacknowledged has been acknowledged: segments
  // wholly below it are removed, the cursor is saved at the next Sync().
  void Release(uint64_t firstUnacknowledged);

  // Writes the batch, fsyncs it and saves the cursor. false on failure.
  bool Sync();
  void Close();

  uint64_t FirstUnacknowledged() const { return cursor_; }
  uint64_t NextIndex() const { return nextIndex_; }
  bool Empty() const { return readIndex_ >= nextIndex_; }
  SpoolCounts Counts() const;
  int LastError() const { return lastError_; }
  bool OnDisk() const { return !dir_.empty(); }

 private:
  struct Segment {
    uint64_t first = 0;   // index of its first message
    uint64_t count = 0;   // messages in it
    uint64_t bytes = 0;   // file size (magic included)
    std::string path;     // empty in memory
    std::string memory;   // the frames, in memory mode
  };

  bool StartSegment();
  bool FlushWrites();
  void DropOldest();
  void RemoveSegment(const Segment& s);
  bool SaveCursor();
  void ResetReader();
  bool ReadMore(const Segment& s, size_t want);
  void UpdateCounts();

  std::string dir_;
  uint64_t maxBytes_ = kDefaultSpoolMaxBytes;
  uint64_t segmentBytes_ = kMaxSpoolSegmentBytes;
  std::deque<Segment> segments_;  // oldest first; back() is written
  int writeFd_ = -1;
  std::string writeBuffer_;  // framed, not yet written
  uint64_t nextIndex_ = 0;
  uint64_t cursor_ = 0;
  uint64_t readIndex_ = 0;
  bool cursorDirty_ = false;
  uint64_t totalBytes_ = 0;
  int lastError_ = 0;

  // Reader: the segment it is in, the file offset of readBuffer_[0], the
  // position in readBuffer_ and the index of the message there.
  uint64_t readSegmentFirst_ = UINT64_MAX;
  int readFd_ = -1;
  uint64_t readBufferOffset_ = 0;
  std::string readBuffer_;
  size_t readPos_ = 0;
  uint64_t readPosIndex_ = 0;

  uint64_t appended_ = 0;
  uint64_t dropped_ = 0;
  uint64_t lost_ = 0;
  std::atomic<uint64_t> resumed_{0};
  std::atomic<uint64_t> pendingShown_{0};
  std::atomic<uint64_t> bytesShown_{0};
  std::atomic<uint64_t> droppedShown_{0};
  std::atomic<uint64_t> lostShown_{0};
  std::atomic<uint64_t> appendedShown_{0};
};

}  // namespace fbg
