#pragma once
// A recording opened for review: the run's files (recording_set.h) read
// front to back on the reader's own thread ("fbg-review-read"), every row
// folded into the min/max summary (minmax_summary.h), which is usable while
// it fills, first rows first. What stays in memory is the summary, the
// start of every level-0 block (its file, byte offset and time) and the
// seconds of whole-second times and the starts of zstd frames; rows a close
// view needs are read again from the file (row_window.h). Memory for a file stays near
// kSummaryShareOfFile of its plain text plus fixed buffers.
//
// Rows are numbered 0.. in file order across the run. Lines that are not
// rows are counted and skipped, never guessed at: damaged lines, a last line
// cut short, rows written without fixed columns. A run whose rows all lack
// fixed columns is refused with the reason.
//
// Threads: Open, Cancel and the destructor from one controlling thread;
// every other member from any thread at any time (they read what the reading
// thread has published so far).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"
#include "review/line_scanner.h"
#include "review/minmax_summary.h"
#include "review/published_array.h"
#include "review/row_parser.h"

namespace fbg::review {

// Share of the plain text the summary may take; the level-0 block grows for
// narrow rows to keep to it.
inline constexpr double kSummaryShareOfFile = 0.015;
// A run small enough for its summary to fit in this many bytes at the
// finest block keeps the finest block whatever its share: a short file of
// few sensors would otherwise be summarised a thousand rows a block, too
// coarse for its curves.
inline constexpr double kSummaryBytesAlwaysAllowed = 32.0 * 1024 * 1024;
// Plain text per byte on disk assumed for a compressed file when estimating
// its rows (generous, so that the estimate errs towards more rows).
inline constexpr double kAssumedCompressionRatio = 12.0;
// Rows without fixed columns read before any row with them: the run is
// refused then rather than read to its end.
inline constexpr int64_t kRefuseAfterRowsWithoutFixedColumns = 16;

// Where a level-0 block starts.
struct BlockStart {
  int64_t timeNs = 0;   // time of its first row as written
  uint64_t offset = 0;  // plain byte offset of that row in its file
  uint32_t file = 0;    // index into Files()
  RowTimeKind kind = RowTimeKind::WholeSeconds;
};

struct LineCounts {
  int64_t rows = 0;
  int64_t damaged = 0;    // lines that are no row (torn, garbled)
  int64_t truncated = 0;  // a file's last line without its line end
  int64_t withoutFixedColumns = 0;
};

class RecordingReader {
 public:
  // Finds the run of path and starts reading it. Fails at once when path
  // cannot be opened or read. baseRows: rows of a level-0 block, a power of
  // two >= kMinBaseRows; 0 (the product) sets it from the first rows' width.
  static Result<std::unique_ptr<RecordingReader>> Open(const std::string& path,
                                                       int64_t baseRows = 0);
  ~RecordingReader();  // cancels and joins
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;

  // Stops the reading soon; what is read stays usable.
  void Cancel();
  // Reading has ended: read to the end, cancelled or failed.
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Once Finished(): how it ended (a cancelled reading fails with "cancelled").
  Status Outcome() const;
  // Share of the run's bytes on disk read so far, 0..1.
  double Progress() const;

  const std::vector<std::string>& Files() const { return files_; }
  int64_t Rows() const { return summary_->RowsAdded(); }
  LineCounts Counts() const;
  // Some times have only whole seconds: rows inside a second are spread
  // evenly over it, and a read-out should say the times are approximate.
  bool TimesApproximate() const { return approximate_.load(std::memory_order_acquire); }

  const MinMaxSummary& Summary() const { return *summary_; }
  int64_t RowsPerBlock() const { return summary_->BaseRows(); }
  size_t BlockCount() const { return blocks_.Size(); }
  const BlockStart& Block(size_t i) const { return *blocks_.Record(i); }

  // The time of row as a read-out shows it, from its time as written: whole
  // seconds spread over the rows of that second once the second is read.
  int64_t SpreadTime(int64_t row, const RowTime& written) const;
  // Time of any row read so far without going back to the file: between the
  // starts of its block and the next, in proportion.
  int64_t ApproxTimeOf(int64_t row) const;
  // The first row whose time is at or after epochNs (as ApproxTimeOf sees
  // them), Rows() when none.
  int64_t RowAtTime(int64_t epochNs) const;
  int64_t FirstTime() const { return ApproxTimeOf(0); }
  int64_t LastTime() const { return lastTimeNs_.load(std::memory_order_acquire); }

  // The last zstd frame of file that starts at or before plainOffset, as
  // the reading found them; the file's start when none is known.
  StreamStart FrameBefore(uint32_t file, uint64_t plainOffset) const;

  // Bytes this reading holds in memory (summary and indexes).
  size_t BytesHeld() const;

 private:
  RecordingReader(std::vector<std::string> files, int64_t baseRows, uint64_t totalBytes);
  void Run();
  Status ReadFile(uint32_t index, ParsedRow& row);
  void CloseSecond(int64_t endRow);
  int64_t BlockTime(size_t block) const;

  const std::vector<std::string> files_;
  const uint64_t totalBytes_;
  std::unique_ptr<MinMaxSummary> summary_;
  PublishedArray<BlockStart> blocks_;
  // Seconds of whole-second times that hold more than one row: first row,
  // row count.
  PublishedArray<int64_t> seconds_;
  // Starts of zstd frames: file index, offset in the file, plain offset.
  PublishedArray<uint64_t> frames_;

  // Reading thread's own state.
  RowTimeReader times_;
  int64_t secondTime_ = 0;
  int64_t secondFirstRow_ = -1;
  RowTime lastWritten_;  // of the last row

  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> approximate_{false};
  std::atomic<uint64_t> bytesRead_{0};
  std::atomic<int64_t> damaged_{0};
  std::atomic<int64_t> truncated_{0};
  std::atomic<int64_t> withoutFixed_{0};
  std::atomic<int64_t> lastTimeNs_{0};
  std::string failure_;  // written before finished_
  std::thread thread_;
};

}  // namespace fbg::review
