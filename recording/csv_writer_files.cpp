// The CSV writer's file: opening it, the follow-up files of buffered
// recordings, reopening and rotation from outside, and the writes with their
// failures counted and reported.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "recording/csv_writer.h"
#include "recording/record_time.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

void Post(MessageSink& sink, std::string_view text) { sink.Post(WindowMessage::StatusText, text); }

}  // namespace

void CsvWriter::SetSavePath(std::string path) {
  std::lock_guard lock(savePathMutex_);
  savePath_ = std::move(path);
}

std::string CsvWriter::SavePath() const {
  std::lock_guard lock(savePathMutex_);
  return savePath_;
}

// Opens the new file before closing the old one, so that a follow-up file
// that cannot be created leaves the rows going to the previous file instead
// of nowhere.
Status CsvWriter::OpenRecordFile(const std::string& path) {
  if (path.empty()) {
    Post(sink_, kEnterSavePathText);
    return Fail(std::string(kEnterSavePathText));
  }
  // Clearing the status would also hide a write failure reported earlier in
  // this recording; keep that one visible.
  if (!writeFailureReported_.load(kRelaxed)) Post(sink_, "");
  RecordFile next;
  if (const Status opened = next.Open(path); !opened) {
    const std::string text = "Open file failed: " + opened.Reason();
    Post(sink_, text);
    return Fail(text);
  }
  std::lock_guard lock(fileMutex_);
  SwapFile(next);
  return Done();
}

uint64_t CsvWriter::SwapFile(RecordFile& next) {
  const uint64_t rowsInOld = RowsSinceFileOpen();
  CloseFile(rowsInOld);
  file_ = std::move(next);
  // A file that already holds rows (appended to) keeps its first line.
  headerPending_ = Header.load(kRelaxed) != 0 && file_.Size() == 0;
  filesOpened_.fetch_add(1, kRelaxed);
  return rowsInOld;
}

uint64_t CsvWriter::RowsSinceFileOpen() {
  const uint64_t written = rowsWritten_.load(kRelaxed);
  const uint64_t rows = written - rowsAtFileOpen_;
  rowsAtFileOpen_ = written;
  return rows;
}

void CsvWriter::CloseFile(uint64_t rowsSinceCounted) {
  // Rows that went into a file without a name are gone with it.
  if (file_.IsOpen() && file_.Unlinked()) rowsInDeletedFiles_.fetch_add(rowsSinceCounted, kRelaxed);
  if (!file_.Close()) ReportWriteFailure(file_.LastError(), file_.Path());
}

bool CsvWriter::ReopenFile() {
  if (!Recording()) return false;
  std::lock_guard banks(bankMutex_);
  WriteTakenSamples();  // the file being closed gets every row taken so far
  std::string path;
  {
    std::lock_guard lock(fileMutex_);
    path = file_.Path();
  }
  return OpenRecordFile(path).Ok();
}

bool CsvWriter::RotateFile(const std::string& rotatedPath) {
  if (!Recording()) return false;
  std::lock_guard banks(bankMutex_);
  {
    // A file deleted under us is replaced by ReplaceUnlinkedFile, not renamed.
    std::lock_guard lock(fileMutex_);
    if (!file_.IsOpen() || file_.Unlinked()) return false;
  }
  WriteTakenSamples();  // the file being closed gets every row taken so far
  std::lock_guard lock(fileMutex_);
  if (!file_.IsOpen()) return false;
  const std::string path = file_.Path();
  if (std::rename(path.c_str(), rotatedPath.c_str()) != 0) {
    Post(sink_, "Rotation failed: " + path + " -> " + rotatedPath + ": " + ErrorText(errno));
    return false;
  }
  RecordFile next;
  if (const Status opened = next.Open(path); !opened) {
    std::rename(rotatedPath.c_str(), path.c_str());
    Post(sink_, "Open file failed: " + opened.Reason());
    return false;
  }
  SwapFile(next);
  return true;
}

std::optional<DeletedFileReport> CsvWriter::ReplaceUnlinkedFile() {
  if (!Recording()) return std::nullopt;
  std::lock_guard lock(fileMutex_);
  if (!file_.IsOpen() || !file_.Unlinked()) return std::nullopt;
  DeletedFileReport report;
  RecordFile next;
  bool opened = next.Open(file_.Path()).Ok();
  int error = next.LastError();
  // Its folder may have gone with it: made again where the user may.
  if (!opened && error == ENOENT && CreateParentFolders(file_.Path(), &error)) {
    opened = next.Open(file_.Path()).Ok();
    error = next.LastError();
  }
  if (!opened) {
    // The rows keep going into the deleted file until its name can be made
    // again; they are counted as gone at every call.
    report.rows = RowsSinceFileOpen();
    report.error = error;
    rowsInDeletedFiles_.fetch_add(report.rows, kRelaxed);
    if (!replaceFailureReported_) {
      replaceFailureReported_ = true;
      Post(sink_, "Open file failed: " + file_.Path() + ": " + ErrorText(error));
    }
    return report;
  }
  replaceFailureReported_ = false;
  report.rows = SwapFile(next);
  report.replaced = true;
  return report;
}

int64_t CsvWriter::FileSize() {
  std::lock_guard lock(fileMutex_);
  return file_.IsOpen() ? file_.Size() : -1;
}

void CsvWriter::OpenFollowUpFile() {
  const RecordTime now = LocalTimeOf(std::time(nullptr));
  // A failure is on the status line; the rows keep going to the old file.
  (void)OpenRecordFile(FollowUpFileName(SavePath(), now));
}

void CsvWriter::WriteRows(const char* data, size_t size, uint64_t rows, const RecordSample* first) {
  if (headerPending_ && first != nullptr) {
    headerPending_ = false;
    const size_t n = FormatRecordHeader(*first, FixedColumnsOn(), header_.data());
    if (file_.WriteWholeLines(header_.data(), n) != n) {
      ReportWriteFailure(file_.LastError(), file_.Path());
    }
  }
  const size_t kept = file_.WriteWholeLines(data, size);
  if (kept == size) {
    rowsWritten_.fetch_add(rows, kRelaxed);
    return;
  }
  // A failed write leaves only whole rows behind; the rest are lost.
  const auto whole = static_cast<uint64_t>(std::count(data, data + kept, '\n'));
  rowsWritten_.fetch_add(whole, kRelaxed);
  rowsLost_.fetch_add(rows - std::min(whole, rows), kRelaxed);
  ReportWriteFailure(file_.LastError(), file_.Path());
}

void CsvWriter::ReportWriteFailure(int error, const std::string& path) {
  if (writeFailureReported_.exchange(true, kRelaxed)) return;
  Post(sink_, "Write failed: " + path + ": " + ErrorText(error) + " (recording goes on).");
}

}  // namespace fbg
