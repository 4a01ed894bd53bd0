#pragma once
// The change log: one file per run, created at its first row in the current
// directory (or the folder given) and named after that moment, extended when
// a file of that name exists, a GBK header line at every opening, CR LF line
// ends, buffered with no flush per row. A failed write leaves only whole rows.
//
// Threads: WriteChangeLogRow only on the receive worker (one writer). The
// name and path may be read from any thread at any time (published once,
// before the first row). Close only after the writer has stopped: the
// receive worker must have been joined, so no row is being written. The
// destructor closes too, under the same rule.
//
// Failures: decoding never stops for the log. When the file cannot be
// created or written, one status text kChangeLogFailedText is posted (once
// per run) and further rows are dropped; the log is not reopened.

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/message_sink.h"
#include "monitor/change_log_format.h"
#include "monitor/local_time.h"
#include "sample/record_file.h"

namespace fbg {

inline constexpr std::string_view kChangeLogFailedText = "监测日志无法写入.";

class ChangeLog {
 public:
  // directory: where the log is created; empty = the current directory at
  // the moment of opening. The sink must outlive the writer.
  explicit ChangeLog(MessageSink& sink, std::string directory = {},
                     LocalClock clock = CurrentLocalTime);
  ~ChangeLog();
  ChangeLog(const ChangeLog&) = delete;
  ChangeLog& operator=(const ChangeLog&) = delete;

  // Opens the log if it is not open yet (header first), writes one row with
  // the present local time and, when endOfEvent, one empty line. Receive
  // worker only. Does not allocate once the log is open.
  void WriteChangeLogRow(int channel, int sensor, float wavelength, bool endOfEvent);

  // The bare file name ("CHANGLOG....log"); "" until the log was opened.
  // Any thread.
  std::string ChangeLogName() const;
  // The absolute path of the opened file; "" until then. Any thread. This is
  // what the window hands to the desktop to show the log, as the current
  // directory may have changed since.
  std::string ChangeLogPath() const;

  // True once a row could not be created or written.
  bool Failed() const { return failed_.load(std::memory_order_acquire); }

  // Flushes and closes the file. Only after the writer has stopped. Returns
  // false when buffered rows could not be written (or writing had failed
  // before); true when everything reached the file or nothing was ever
  // opened. Later rows are dropped.
  bool Close();

 private:
  bool Open();
  void Fail();

  MessageSink& sink_;
  std::string directory_;
  LocalClock clock_;
  // Rows wait here and reach the file a buffer at a time, whole rows only.
  void Append(const char* data, std::size_t size);
  bool Flush();

  static constexpr std::size_t kBufferBytes = 8192;
  RecordFile file_;  // writer thread, then Close
  std::array<char, kBufferBytes> buffer_{};
  std::size_t used_ = 0;
  bool opened_once_ = false;  // writer thread: the one opening was tried
  bool closed_ = false;
  // Written once by the writer before published_ is set (release).
  std::string name_;
  std::string path_;
  std::atomic<bool> published_{false};
  std::atomic<bool> failed_{false};
};

}  // namespace fbg
