#pragma once
// What a start of sampling or of a recording says back to the window: the
// outcome and, where the operator must be told in a box, the text.

#include <chrono>
#include <string>
#include <string_view>

namespace fbg {

// How long a start waits for the previous run's thread.
inline constexpr std::chrono::milliseconds kRestartWait{500};
inline constexpr std::string_view kStillWritingText = "上次记录的数据仍在写入文件,请稍候.";

enum class StartOutcome {
  Started,
  NoPath,            // path empty: kChooseSaveDirectoryText posted and for a box
  BadRate,           // rate not above 0 (or not a number): kSetValidRateText for a box;
                     // above kMaxRecordRate: kRateTooHighText
  OpenFailed,        // the file cannot be opened: the reason was posted
  NoMemory,          // the banks or the queue cannot be mapped, or no thread: the reason was posted
  StillWriting,      // the previous run is still being written: kStillWritingText
  AlreadyRecording,  // nothing changed
};

struct StartResult {
  StartOutcome outcome = StartOutcome::Started;
  // Text for a modal message box (OK only); empty: no box.
  std::string messageBox;
  bool Started() const { return outcome == StartOutcome::Started; }
};

}  // namespace fbg
