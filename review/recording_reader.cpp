/*
 * Reads one run's files on a background thread and builds what a view needs while it reads. That
 * covers the min/max summary, a start record per level-0 block (time, plain offset, file, time
 * kind), groups of rows sharing a whole-second time, and the zstd frames where re-reading can
 * start. Open sizes the files, picks the level-0 block size from the first file's line length and
 * starts Run, which reads the files in order through ReadFile and ScanStream. Other threads read
 * the published arrays and atomic counters at any time. Outcome reads failure_ only after
 * Finished(), and Run stores finished_ last.
 */
#include "review/recording_reader.h"

#include <algorithm>
#include <cmath>

#include "core/thread_name.h"
#include "review/byte_stream.h"
#include "review/line_scanner.h"
#include "review/recording_set.h"

namespace fbg::review {
namespace {

// Chunk sizes and chunk caps of the three published arrays: block starts, second groups (first
// row, row count) and frame starts (file index, file offset, plain offset).
constexpr size_t kBlockChunk = 4096;
constexpr size_t kMaxBlockChunks = size_t{1} << 16;
constexpr size_t kSecondChunk = 4096;
constexpr size_t kMaxSecondChunks = size_t{1} << 16;
constexpr size_t kFrameChunk = 4096;
constexpr size_t kMaxFrameChunks = size_t{1} << 12;
// The first part of the first file, whose lines set the level-0 block.
constexpr size_t kPeekBytes = size_t{1} << 20;
// Summary bytes per level-0 block, the coarser levels included (1/8 + 1/64 ...).
constexpr double kSummaryBytesPerBlock =
    kSeriesCount * 2.0 * sizeof(float) * kLevelFactor / (kLevelFactor - 1);

// Mean length of the first complete lines, the header left out; 0 when none.
double MeanLineBytes(const std::string& path) {
  auto stream = OpenByteStream(path);
  if (!stream) return 0;
  // Up to kPeekBytes of plain text; the part past held stays zero when the file is shorter.
  std::string text(kPeekBytes, '\0');
  size_t held = 0;
  while (held < text.size()) {
    const auto n = (*stream)->Read(text.data() + held, text.size() - held);
    // A failed read ends the peek early; the lines read so far still count.
    if (!n || *n == 0) break;
    held += *n;
  }
  size_t lines = 0, bytes = 0, start = 0;
  // Only lines whose end lies among the bytes read count, so a line cut off by the peek is left
  // out.
  for (size_t nl = text.find('\n'); nl != std::string::npos && nl < held;
       nl = text.find('\n', start)) {
    if (!std::string_view(text.data() + start, nl - start).starts_with(kHeaderStart)) {
      // Bytes include the line end, so lines of 99 characters give a mean of 100.
      bytes += nl + 1 - start;
      ++lines;
    }
    start = nl + 1;
  }
  return lines == 0 ? 0 : static_cast<double>(bytes) / static_cast<double>(lines);
}

std::string WithoutFixedColumnsText(const std::string& path) {
  return path +
         ": the rows were written without fixed columns (\"每行固定列\" off), so a value's "
         "place does not say which sensor it belongs to; they cannot be shown";
}

// plainBytes: the run's plain text as far as it can be told before reading
// (compressed files counted at kAssumedCompressionRatio).
int64_t BaseRowsFor(double lineBytes, double plainBytes) {
  // Doubling from kMinBaseRows keeps the result a power of two.
  int64_t rows = kMinBaseRows;
  // With no line length known, the smallest block is used.
  if (lineBytes <= 0) return rows;
  const double runRows = plainBytes / lineBytes;
  auto summaryBytes = [&](int64_t base) {
    // The +1 counts a partial last block.
    return (runRows / static_cast<double>(base) + 1) * kSummaryBytesPerBlock;
  };
  // Doubling stops once a block's rows, scaled by kSummaryShareOfFile, reach its summary bytes, or
  // once the whole summary at that block size fits in kSummaryBytesAlwaysAllowed.
  while (static_cast<double>(rows) * lineBytes * kSummaryShareOfFile < kSummaryBytesPerBlock &&
         summaryBytes(rows) > kSummaryBytesAlwaysAllowed) {
    rows *= 2;
  }
  return rows;
}

// Decided by the file's ending alone, for the size estimate.
bool Compressed(const std::string& path) { return path.ends_with(".zst") || path.ends_with(".gz"); }

}  // namespace

Result<std::unique_ptr<RecordingReader>> RecordingReader::Open(const std::string& path,
                                                               int64_t baseRows) {
  auto files = FindRunFiles(path);
  if (!files) return files.GetProblem();
  // total (bytes on disk) drives Progress; plain estimates the text that BaseRowsFor sizes blocks
  // by.
  uint64_t total = 0;
  double plain = 0;
  for (const std::string& f : *files) {
    const auto size = FileSizeOf(f);
    if (!size) return size.GetProblem();
    total += *size;
    // A compressed file's plain size is not known before reading, so it is estimated with
    // kAssumedCompressionRatio.
    plain += static_cast<double>(*size) * (Compressed(f) ? kAssumedCompressionRatio : 1.0);
  }
  // Open the first file once here, so that a file that cannot be read fails
  // the open itself.
  auto first = OpenByteStream(files->front());
  if (!first) return first.GetProblem();
  // A positive baseRows from the caller is kept as given.
  if (baseRows <= 0) baseRows = BaseRowsFor(MeanLineBytes(files->front()), plain);
  std::unique_ptr<RecordingReader> reader(new RecordingReader(std::move(*files), baseRows, total));
  // The thread starts only once the reader is fully built; the destructor cancels and joins it
  // before the reader goes.
  reader->thread_ = std::thread([r = reader.get()] { r->Run(); });
  return reader;
}

RecordingReader::RecordingReader(std::vector<std::string> files, int64_t baseRows,
                                 uint64_t totalBytes)
    : files_(std::move(files)),
      totalBytes_(totalBytes),
      summary_(std::make_unique<MinMaxSummary>(baseRows)),
      blocks_(1, kBlockChunk, kMaxBlockChunks),
      seconds_(2, kSecondChunk, kMaxSecondChunks),
      frames_(3, kFrameChunk, kMaxFrameChunks) {}

RecordingReader::~RecordingReader() {
  Cancel();
  // Cancel makes the visitor stop at its next line, and the join waits for Run to finish closing
  // up.
  if (thread_.joinable()) thread_.join();
}

void RecordingReader::Cancel() { cancel_.store(true, std::memory_order_relaxed); }

Status RecordingReader::Outcome() const {
  if (!Finished()) return Fail("still reading");
  if (!failure_.empty()) return Fail(failure_);
  return Done();
}

double RecordingReader::Progress() const {
  // Once finished, this is 1 even if bytesRead_ fell short.
  if (Finished()) return 1.0;
  if (totalBytes_ == 0) return 0.0;
  // Bytes consumed are measured against the files' sizes on disk and clamped at 1.
  return std::min(1.0, static_cast<double>(bytesRead_.load(std::memory_order_relaxed)) /
                           static_cast<double>(totalBytes_));
}

LineCounts RecordingReader::Counts() const {
  LineCounts c;
  c.rows = Rows();
  c.damaged = damaged_.load(std::memory_order_relaxed);
  c.truncated = truncated_.load(std::memory_order_relaxed);
  c.withoutFixedColumns = withoutFixed_.load(std::memory_order_relaxed);
  return c;
}

size_t RecordingReader::BytesHeld() const {
  return summary_->BytesHeld() + blocks_.BytesHeld() + seconds_.BytesHeld() + frames_.BytesHeld();
}

void RecordingReader::Run() {
  NameThisThread(kReviewReadThreadName);
  // One ParsedRow is reused for every line.
  auto row = std::make_unique<ParsedRow>();
  uint64_t bytesBefore = 0;
  // Stops after the first file that fails; a cancel counts as a failure, so no later file is read.
  for (uint32_t i = 0; i < files_.size() && failure_.empty(); ++i) {
    const Status s = ReadFile(i, *row);
    if (!s) failure_ = s.Reason();
    if (cancel_.load(std::memory_order_relaxed) && failure_.empty()) failure_ = "cancelled";
    // After each file, progress is set from the sizes of the files done, not from the stream's
    // count, so it lands exactly at each file's end.
    const auto size = FileSizeOf(files_[i]);
    bytesBefore += size ? *size : 0;
    bytesRead_.store(bytesBefore, std::memory_order_relaxed);
  }
  // Closes a whole-second group still open at the last row, so its rows enter seconds_.
  CloseSecond(Rows());
  // The last second is closed now: its rows' times are spread.
  if (Rows() > 0)
    lastTimeNs_.store(SpreadTime(Rows() - 1, lastWritten_), std::memory_order_release);
  // Closes the partial blocks of every level after the last AddRow.
  summary_->Finish();
  const LineCounts counts = Counts();
  // A read with no rows fails, naming rows without fixed columns when there were any.
  if (failure_.empty() && counts.rows == 0) {
    if (counts.withoutFixedColumns > 0) {
      failure_ = WithoutFixedColumnsText(files_.front());
    } else {
      failure_ = files_.front() + ": holds no recorded rows";
    }
  }
  // Stored last, with release, so whoever sees it set also sees failure_ and every count final.
  finished_.store(true, std::memory_order_release);
}

Status RecordingReader::ReadFile(uint32_t index, ParsedRow& row) {
  auto stream = OpenByteStream(files_[index]);
  if (!stream) return stream.GetProblem();
  // The sum of the earlier files' sizes, as Run stored it after each file.
  const uint64_t bytesBefore = bytesRead_.load(std::memory_order_relaxed);
  ByteStream& s = **stream;
  // Each zstd frame start lands in frames_ as (file index, file offset, plain offset); files are
  // read one by one, so entries run in file order.
  s.ObserveFrames([this, index](uint64_t fileOffset, uint64_t plainOffset) {
    const uint64_t start[3] = {index, fileOffset, plainOffset};
    frames_.Append(start);
  });
  bool refused = false;
  const Status scanned =
      ScanStream(s, 0, [&](std::string_view line, uint64_t offset, bool complete) {
        // Returning false stops ScanStream, which still returns Done; Run then turns the cancel
        // into a failure.
        if (cancel_.load(std::memory_order_relaxed)) return false;
        bytesRead_.store(bytesBefore + s.FileBytesRead(), std::memory_order_relaxed);
        // A cut last line is counted and never parsed.
        if (!complete) {
          truncated_.fetch_add(1, std::memory_order_relaxed);
          return true;
        }
        switch (ParseRowLine(line, times_, row)) {
          case LineKind::Row:
            break;
          case LineKind::Header:
          case LineKind::Empty:
            return true;
          case LineKind::Damaged:
            damaged_.fetch_add(1, std::memory_order_relaxed);
            return true;
          case LineKind::NotFixed: {
            const int64_t n = withoutFixed_.fetch_add(1, std::memory_order_relaxed) + 1;
            // A refusal happens only while no row has been taken yet and the threshold is reached;
            // it stops the scan. After any row, such lines are only counted.
            refused = Rows() == 0 && n >= kRefuseAfterRowsWithoutFixedColumns;
            return !refused;
          }
        }
        const int64_t r = Rows();
        // A block start is recorded before the row is added, at rows 0, 64, 128 and so on for 64
        // base rows, so each record describes its block's first row.
        if (r % summary_->BaseRows() == 0) {
          const BlockStart start{row.time.epochNs, offset, index, row.time.kind};
          blocks_.Append(&start);
        }
        if (row.time.kind == RowTimeKind::WholeSeconds) {
          // The flag only goes from false to true, so it is stored once.
          if (!approximate_.load(std::memory_order_relaxed)) {
            approximate_.store(true, std::memory_order_release);
          }
          // A row whose second differs from the open group's ends that group at r and opens a new
          // one at r.
          if (secondFirstRow_ < 0 || row.time.epochNs != secondTime_) {
            CloseSecond(r);
            secondTime_ = row.time.epochNs;
            secondFirstRow_ = r;
          }
        } else {
          // A row with a finer time ends any open group.
          CloseSecond(r);
        }
        lastWritten_ = row.time;
        // While this row's second is still open, no recorded group covers r, so SpreadTime returns
        // the written time; Run recomputes the last time after closing the group.
        lastTimeNs_.store(SpreadTime(r, row.time), std::memory_order_release);
        summary_->AddRow(row.values);
        return true;
      });
  if (!scanned) return scanned;
  if (refused) return Fail(WithoutFixedColumnsText(files_[index]));
  return Done();
}

void RecordingReader::CloseSecond(int64_t endRow) {
  // Only groups of two rows or more are kept, since a single row needs no spreading. Example: rows
  // 10 to 13 in one second record {10, 4}.
  if (secondFirstRow_ >= 0 && endRow - secondFirstRow_ >= 2) {
    const int64_t entry[2] = {secondFirstRow_, endRow - secondFirstRow_};
    seconds_.Append(entry);
  }
  secondFirstRow_ = -1;
}

int64_t RecordingReader::SpreadTime(int64_t row, const RowTime& written) const {
  if (written.kind != RowTimeKind::WholeSeconds) return written.epochNs;
  // The last second that starts at or before row.
  size_t lo = 0, hi = seconds_.Size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (seconds_.Record(mid)[0] <= row) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // If no group starts at or before row, or the row lies past that group's end, the written time
  // stands.
  if (lo == 0) return written.epochNs;
  const int64_t* second = seconds_.Record(lo - 1);
  if (row >= second[0] + second[1]) return written.epochNs;
  // Rows share the second evenly: in {10, 4}, row 12 gets 2 * kNsPerSecond / 4, half a second, on
  // top of the written time.
  return written.epochNs + (row - second[0]) * kNsPerSecond / second[1];
}

StreamStart RecordingReader::FrameBefore(uint32_t file, uint64_t plainOffset) const {
  // Entries run in file order, and within a file in plain order.
  size_t lo = 0, hi = frames_.Size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const uint64_t* f = frames_.Record(mid);
    // lo ends at the first entry past (file, plainOffset), so the entry before it is the last
    // frame at or before that place.
    if (f[0] < file || (f[0] == file && f[2] <= plainOffset)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return {};
  const uint64_t* f = frames_.Record(lo - 1);
  // With no frame of this file at or before the offset, {} makes the read start at the file's
  // start. Example: frames of the file at plain 0 and 5000 with plainOffset 7000 give the second
  // frame.
  if (f[0] != file) return {};
  return StreamStart{f[1], f[2]};
}

int64_t RecordingReader::BlockTime(size_t block) const {
  const BlockStart& b = Block(block);
  // The spread time of the block's first row.
  return SpreadTime(static_cast<int64_t>(block) * RowsPerBlock(), RowTime{b.timeNs, b.kind});
}

int64_t RecordingReader::ApproxTimeOf(int64_t row) const {
  const size_t blocks = BlockCount();
  if (blocks == 0) return 0;
  const int64_t perBlock = RowsPerBlock();
  // Rows outside the blocks are clamped to the first or last block.
  const size_t block =
      std::min(static_cast<size_t>(std::max<int64_t>(row, 0) / perBlock), blocks - 1);
  const int64_t start = static_cast<int64_t>(block) * perBlock;
  const int64_t t0 = BlockTime(block);
  int64_t t1 = LastTime();
  int64_t end = std::max<int64_t>(Rows() - 1, start);
  // Within a block, time runs linearly from its start to the next block's start; in the last block
  // it runs to LastTime() at row Rows() - 1.
  if (block + 1 < blocks) {
    t1 = BlockTime(block + 1);
    end = start + perBlock;
  }
  // A row at or before the block's start, or a last block of a single row, takes the block's own
  // time.
  if (end <= start || row <= start) return t0;
  const int64_t within = std::min(row, end) - start;
  // Example: with 64 rows per block and block times of 10 s and 11 s, a row 16 rows in gives 10.25
  // s.
  return t0 + static_cast<int64_t>(static_cast<double>(t1 - t0) * static_cast<double>(within) /
                                   static_cast<double>(end - start));
}

int64_t RecordingReader::RowAtTime(int64_t epochNs) const {
  const int64_t rows = Rows();
  if (rows == 0) return 0;
  // Blocks first, then the rows of the block, both by bisection.
  size_t lo = 0, hi = BlockCount();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    // lo becomes the first block whose start time is not before epochNs, so the wanted row lies in
    // the block before it.
    if (BlockTime(mid) < epochNs) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // The search runs from the start of block lo - 1 (or row 0) to the start of block lo, capped at
  // Rows(); if every block starts earlier, it can return Rows().
  int64_t first = lo == 0 ? 0 : static_cast<int64_t>(lo - 1) * RowsPerBlock();
  int64_t last = std::min(static_cast<int64_t>(lo) * RowsPerBlock(), rows);
  while (first < last) {
    const int64_t mid = (first + last) / 2;
    // Finds the first row whose approximate time is not before epochNs.
    if (ApproxTimeOf(mid) < epochNs) {
      first = mid + 1;
    } else {
      last = mid;
    }
  }
  return first;
}

}  // namespace fbg::review
