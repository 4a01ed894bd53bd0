#pragma once
// What an unattended run says while it runs, apart from the workers' status
// texts: a warning when no frame has been decoded for kNoDataWarnAfter (once,
// and a note when frames come again), and the periodic status line. Pure
// text decisions over counters, so they are tested without a link.
//
// Threads: one (the recorder's main loop).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace fbg::record {

inline constexpr std::chrono::seconds kNoDataWarnAfter{5};

class NoDataWarning {
 public:
  using Clock = std::chrono::steady_clock;
  explicit NoDataWarning(Clock::time_point start) : lastFrameAt_(start) {}

  // framesDecoded: the decoder's count now. Returns the line to print, if any.
  std::optional<std::string> Pass(Clock::time_point now, uint64_t framesDecoded);

 private:
  Clock::time_point lastFrameAt_;
  uint64_t frames_ = 0;
  bool warned_ = false;
};

// Frames that decode to no peak (the wrong protocol, truncated frames) give
// rows holding only the time, and none are taken: said once, after
// kNoPeakWarnFrames frames in a row without a peak.
inline constexpr uint64_t kNoPeakWarnFrames = 10;
inline constexpr const char* kNoPeakWarningText =
    "fbg-record: warning: frames arrive but no peak decodes: is the protocol right?";

class NoPeakWarning {
 public:
  // The decoder's counts now. Returns the line to print, if any.
  std::optional<std::string> Pass(uint64_t framesDecoded, uint64_t peaksAssigned);

 private:
  bool started_ = false;
  bool warned_ = false;
  uint64_t framesAtPeak_ = 0;  // FramesDecoded when PeaksAssigned last moved
  uint64_t peaks_ = 0;
};

struct StatusFigures {
  bool toFile = true;          // false: samples only published, no rows or file
  uint64_t rows = 0;           // rows the file system accepted
  uint64_t samples = 0;        // samples taken (buffered: more than rows until a bank is written)
  int64_t fileBytes = -1;      // -1: unknown
  uint64_t samplesMissed = 0;  // sampling periods that went by unsampled
  const char* link = "";       // "open", "no data", "device lost", ...
  int64_t systemDrops = -1;    // frames the system dropped before reading; -1: not counted (serial)
};

// "status: rows N (R rows/s), samples N, file B bytes, samples missed M, link L";
// without a file "status: samples N (R samples/s), samples missed M, link L";
// and, where counted, ", frames dropped by the system D".
// rate: rows (samples without a file) per second since the previous line.
std::string StatusLine(const StatusFigures& f, double rowsPerSecond);

// The end report's name for the frames the system dropped before reading.
inline constexpr const char* kSystemDropsReportName = "frames dropped by the system before reading";

// The UDP receive buffer for the start line: "receive buffer G bytes", and
// "(A asked; capped by net.core.rmem_max)" when the grant G fell short of A.
// Both in the terms the buffer is asked in (not the system's doubled figure).
std::string ReceiveBufferText(int grantedBytes, int askedBytes);

}  // namespace fbg::record
