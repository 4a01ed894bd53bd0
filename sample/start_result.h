#pragma once
// What a start of sampling or of a recording says back: the outcome, which
// tells the window whether the operator must be told in a box, and the reason
// in words whenever nothing started. The reason is the one way it travels:
// the window's box and fbg-record's error line both read it.

#include <chrono>
#include <string>
#include <string_view>

namespace fbg {

// How long a start waits for the previous run's thread.
inline constexpr std::chrono::milliseconds kRestartWait{500};
inline constexpr std::string_view kStillWritingText = "上次记录的数据仍在写入文件,请稍候.";
inline constexpr std::string_view kNoMemoryText = "Not enough memory for the recording banks.";
inline constexpr std::string_view kNoThreadText = "Cannot start the recording threads.";

enum class StartOutcome {
  Started,
  NoPath,            // path empty: kChooseSaveDirectoryText, posted too; a box
  BadRate,           // rate not above 0 (or not a number): kSetValidRateText;
                     // above kMaxRecordRate: kRateTooHighText; a box
  OpenFailed,        // the file cannot be opened: "Open file failed: PATH: reason", posted
  NoMemory,          // the banks or the queue cannot be mapped, or no thread: posted
  StillWriting,      // the previous run is still being written: kStillWritingText; a box
  AlreadyRecording,  // nothing changed; no reason
};

struct StartResult {
  StartOutcome outcome = StartOutcome::Started;
  // Why nothing started; empty when it did, or when it already ran.
  std::string reason;
  bool Started() const { return outcome == StartOutcome::Started; }
  // The window shows the reason in a modal box (OK only); the others were
  // posted to its status line already.
  bool ShowsBox() const {
    return outcome == StartOutcome::NoPath || outcome == StartOutcome::BadRate ||
           outcome == StartOutcome::StillWriting;
  }
};

}  // namespace fbg
