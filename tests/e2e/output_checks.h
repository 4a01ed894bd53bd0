#pragma once
// Checks of the files a run of the station leaves in its working folder,
// against what the simulator sent and what the operator did. Each check adds
// every fault it finds to failures and prints one line of what it verified.

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/capture_decode.h"
#include "tests/e2e/e2e_failures.h"

namespace fbg::e2e {

// Local wall-clock interval of the run; time stamps in the files must fall in it.
struct RunInterval {
  std::time_t first = 0;
  std::time_t last = 0;
};

struct RecordingExpectation {
  int channels = 0;           // channels 1..channels carry data
  int sensorsPerChannel = 0;  // sensors 1..n of each carry data
  double rateHz = 0;          // the rate typed into the rate field
  double recordingS = 0;      // time between ticking and clearing "保存数据"
};

// The recording: CR LF rows of fixed columns, each wavelength one of the
// values sent for its sensor, as many rows as the rate and time allow.
void CheckRecording(const std::filesystem::path& csv, const SentWavelengths& sent,
                    const RecordingExpectation& expect, const RunInterval& when,
                    Failures& failures);

struct JumpExpectation {
  int channel = 0;  // 0-based, as the log writes it
  int sensor = 0;   // 0-based
  int thresholdPm = 0;
};

// The change log in folder: one file CHANGLOG<time>.log with the header and
// exactly one event, for the jumping sensor, holding the sent wavelengths
// around the jump, then an empty line.
void CheckChangeLog(const std::filesystem::path& folder, const SentWavelengths& sent,
                    const JumpExpectation& expect, const RunInterval& when, Failures& failures);

// config.ini: section "parameter" holds every key of required, each once,
// with the expected value (an empty expected value accepts any). Keys of
// optional are checked the same way when present; any other key is only
// listed, so that a newly saved option does not fail the run.
void CheckSavedSettings(const std::filesystem::path& ini,
                        const std::map<std::string, std::string>& required,
                        const std::map<std::string, std::string>& optional, Failures& failures);

}  // namespace fbg::e2e
