#pragma once
// Command line of fbg-sim: the options, their defaults and checks, and the
// help text. Parsing never exits; the caller maps the result to an exit code
// (2 for bad arguments).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "tools/fbg_sim/frame_encoder.h"
#include "tools/fbg_sim/waveform.h"

namespace fbg::sim {

inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitRuntimeError = 1;

inline constexpr uint16_t kStationDefaultUdpPort = 7070;
inline constexpr const char* kDefaultUdpHost = "127.0.0.1";

enum class DeviceMode { kWavelength, kSpectrum };

struct SimOptions {
  FrameFormat format;  // --protocol, --serial-number
  DeviceMode mode = DeviceMode::kWavelength;

  // Gratings.
  int channels = 4;
  std::vector<int> sensorsPerChannel;  // filled to `channels` entries by Parse
  std::vector<double> baseWavelengthsPm;
  double noisePm = 1.0;
  double driftPm = 20.0;
  double driftPeriodS = 60.0;
  std::vector<Jump> jumps;  // 0-based channel and sensor
  uint64_t seed = 1;

  // Spectrum.
  int samples = 2048;
  double baseline = 300.0;
  double peakHeight = 3000.0;
  double peakWidthPm = 80.0;
  double spectrumNoise = 20.0;

  // Pacing and bounds.
  double rateHz = 100.0;  // 0 = as fast as possible
  std::optional<uint64_t> frames;
  std::optional<double> durationS;

  // Outputs.
  bool udp = false;
  std::string udpHost = kDefaultUdpHost;
  uint16_t udpPort = kStationDefaultUdpPort;
  int pack = 1;      // frames per datagram
  size_t split = 0;  // >0: datagrams of this many bytes, regardless of frames
  bool pty = false;
  std::string ptyLink;                 // symlink to the slave, replaced atomically
  std::optional<double> reopenAfterS;  // close and recreate the pty every S seconds
  double downForS = 2.0;               // how long the pty stays away when reopened
  std::string outFile;                 // capture file; "-" = standard output
  std::string replayFile;              // send this capture instead of generating
  bool loop = false;                   // replay: start again at the end
  bool quiet = false;
};

enum class ParseStatus { kRun, kHelp, kVersion };

// Parses argv[1..argc-1] with the programs' shared getopt_long helper. Fails
// with what is wrong in one line.
Result<ParseStatus> ParseOptions(int argc, const char* const* argv, SimOptions& out);

// The --help text (every option, defaults, examples).
std::string HelpText();

// Every option the parser knows, "--help" and "--version" included.
std::span<const std::string_view> OptionNames();

}  // namespace fbg::sim
