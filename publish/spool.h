#pragma once
// Store-and-forward spool of outgoing messages: an append-only sequence of
// segment files in one folder (or in memory when no folder is given), each
// message framed with its length and CRC (spool_frame.h). Messages are
// numbered from 0 in the order appended, and a number is never given twice,
// across restarts too. The file "cursor" keeps the number of the first
// message the broker has not acknowledged and the next number to give, so a
// restarted program hands out again everything not acknowledged: at least
// once, oldest first, never lost without being counted.
//
// A segment file is named after the number of its first message, so the
// numbers a segment covers run up to the next segment's name (the last one's
// up to the saved next number). Whatever of that a segment no longer holds
// whole (a damaged or torn record, an emptied or deleted file, a folder in
// its place) is counted as damaged at Open; the whole records after a
// damaged one are still handed out. A segment file is never truncated or
// reused, and removed only once the cursor saved on disk is past it.
//
// Each segment file stays open while listed, so that its messages can still
// be handed out if the file or the whole folder is deleted under the
// running program. Sync() notices that, makes the folder again for new
// messages and says so (TakeNotice); what the removed files held and was
// not delivered by Close() is counted as damaged.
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
#include <vector>

namespace fbg {

inline constexpr uint64_t kMinSpoolSegmentBytes = uint64_t{64} << 10;
inline constexpr uint64_t kMaxSpoolSegmentBytes = uint64_t{8} << 20;
inline constexpr uint64_t kDefaultSpoolMaxBytes = uint64_t{256} << 20;
inline constexpr std::string_view kSpoolCursorFileName = "cursor";

struct SpoolCounts {
  uint64_t appended = 0;  // this run
  uint64_t dropped = 0;   // removed unacknowledged because the spool was full
  uint64_t lost = 0;      // could not be written to the folder
  // Held once, unacknowledged, and no longer readable: damaged or torn
  // records, segment files emptied, deleted or replaced, the folder deleted.
  uint64_t damaged = 0;
  uint64_t pending = 0;  // held and readable, not yet acknowledged (earlier runs too)
  uint64_t bytes = 0;    // held
  uint64_t resumed = 0;  // unacknowledged messages found at Open
};

class Spool {
 public:
  Spool() = default;
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // dir empty: in memory only. Creates dir if missing, reads the segments a
  // previous run left (what is damaged is counted, see above; a cursor
  // beyond the spool's own numbers is not taken, every held message is
  // handed out again) and starts a new segment. false with *error (the
  // system's reason) when the folder cannot be used; nothing is then kept.
  bool Open(const std::string& dir, uint64_t maxBytes, std::string* error);

  // Queues payload behind every message held. false when it could not be
  // written (counted lost; LastError() holds errno).
  bool Append(std::string_view payload);

  // A sentence for the operator about what Open or Sync found (damage, a
  // refused cursor, the folder made again); false when there is none.
  bool TakeNotice(std::string* text);

  // The next message not yet handed out, oldest first; false when none.
  bool Next(uint64_t* index, std::string* payload);

  // Hands out again from the first unacknowledged message (after a lost
  // connection, whatever was in flight is sent again).
  void Rewind();

  // Every message below firstUnacknowledged has been acknowledged: the cursor
  // is saved at the next Sync(), and segments wholly below it are removed
  // after that.
  void Release(uint64_t firstUnacknowledged);

  // Looks for removed segment files (making the folder again if it went),
  // writes the batch, fsyncs it, saves the cursor and removes the released
  // segments. false on failure (LastError()).
  bool Sync();
  // Sync and close; undelivered messages of removed files count as damaged.
  void Close();

  uint64_t FirstUnacknowledged() const { return cursor_; }
  uint64_t NextIndex() const { return nextIndex_; }
  bool Empty() const { return readIndex_ >= nextIndex_; }
  SpoolCounts Counts() const;
  int LastError() const { return lastError_; }
  bool OnDisk() const { return !dir_.empty(); }

 private:
  // Whole frames numbered index .. index + frames - 1, from offset on.
  struct Run {
    uint64_t index = 0;
    uint64_t offset = 0;  // in the file (or memory), magic included
    uint64_t frames = 0;
  };
  struct Segment {
    uint64_t first = 0;     // index of its first message (its name)
    uint64_t count = 0;     // numbers it covers: first .. first + count - 1
    uint64_t bytes = 0;     // file size (magic included)
    std::string path;       // empty in memory
    std::string memory;     // the frames, in memory mode
    int fd = -1;            // open while listed (-1: read by path)
    bool removed = false;   // its file is gone from the folder
    bool foreign = false;   // no readable file (a folder in its place): never removed
    std::vector<Run> runs;  // what it holds readable; one run unless damaged
  };

  bool LoadFolder(std::string* error);
  bool StartSegment();
  bool FlushWrites();
  void DropOldest();
  void Unlist(Segment& s);
  bool SaveCursor();
  void RemoveReleased();
  void CheckRemoved();
  void ForgetRemoved();
  void SkipUnheldAtCursor();
  uint64_t UnheldFrom(uint64_t from) const;
  void Lose(Run& r, uint64_t from);
  static uint64_t HeldFrom(const Segment& s, uint64_t from);
  void ResetReader();
  bool ReadMore(const Segment& s, size_t want);
  void Note(std::string text);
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
  uint64_t nextSaved_ = 0;             // the next number as the cursor file has it
  uint64_t unheldAhead_ = 0;           // numbers from cursor_ on that no run holds
  std::vector<std::string> released_;  // paths to remove once the cursor is saved
  std::vector<std::string> notices_;   // oldest first
  uint64_t totalBytes_ = 0;
  int lastError_ = 0;

  // Reader: the segment it is in, the file offset of readBuffer_[0], the
  // position in readBuffer_ and the index of the message there.
  uint64_t readSegmentFirst_ = UINT64_MAX;
  uint64_t readRunIndex_ = UINT64_MAX;
  int readFd_ = -1;
  uint64_t readBufferOffset_ = 0;
  std::string readBuffer_;
  size_t readPos_ = 0;
  uint64_t readPosIndex_ = 0;

  uint64_t appended_ = 0;
  uint64_t dropped_ = 0;
  uint64_t lost_ = 0;
  uint64_t damaged_ = 0;
  std::atomic<uint64_t> resumed_{0};
  std::atomic<uint64_t> damagedShown_{0};
  std::atomic<uint64_t> pendingShown_{0};
  std::atomic<uint64_t> bytesShown_{0};
  std::atomic<uint64_t> droppedShown_{0};
  std::atomic<uint64_t> lostShown_{0};
  std::atomic<uint64_t> appendedShown_{0};
};

}  // namespace fbg
