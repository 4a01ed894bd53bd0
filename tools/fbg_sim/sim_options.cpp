/*
 * Turns the command line into SimOptions. Each option that takes a value has a handler in a map
 * keyed by its name, the three flags are set directly, and the shared cli parser calls both
 * through ids that are indexes into kOptionNames. A handler checks its own value's range and
 * throws Refusal. Checks that depend on several options run after parsing: the sensor list against
 * the channel count, the serial number against the protocol, the v1.x wavelength range, jumps
 * against sensors, and which outputs may be combined. Every Refusal turns into a failed Result
 * carrying its message.
 */
#include "tools/fbg_sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string_view>

#include "cli/command_line.h"
#include "cli/number_text.h"
#include "core/protocol.h"

namespace fbg::sim {
namespace {

// Largest spectrum whose frame the station can cut in every protocol.
constexpr int kMaxSamples = 6648;
// Upper bound for --rate. Sample counts are capped by kMaxSamples, and --baseline and
// --peak-height by kMaxSafeWord, which is the 16-bit clamp the encoder applies to samples.
constexpr double kMaxRateHz = 10'000'000.0;

// Thrown by an option's handler or a cross-check; caught once below.
struct Refusal {
  // The complete message; when a handler throws it, the message starts with the option's name.
  std::string what;
};

// Empty parts are kept ("3,,4" gives three parts, "" gives one), so an empty entry goes on to the
// number parser instead of being skipped quietly.
std::vector<std::string_view> SplitOn(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t p = s.find(sep, start);
    parts.push_back(
        s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

// Both bounds are inclusive. A value that does not parse and one that is out of range get the same
// message, e.g. --channels 40 gives "--channels: expected an integer 1..32, got '40'".
long long IntIn(std::string_view opt, std::string_view v, long long lo, long long hi) {
  const Result<int64_t> x = cli::ParseInteger(v);
  if (!x || *x < lo || *x > hi) {
    throw Refusal{std::string(opt) + ": expected an integer " + std::to_string(lo) + ".." +
                  std::to_string(hi) + ", got '" + std::string(v) + "'"};
  }
  return *x;
}

double NumberIn(std::string_view opt, std::string_view v, double lo, double hi) {
  const Result<double> x = cli::ParseNumber(v);
  if (!x || *x < lo || *x > hi) {
    char buf[160];
    // %g prints the bounds in short form, so a bound of 1e9 appears as 1e+09 in the message.
    std::snprintf(buf, sizeof buf, ": expected a number %g..%g, got '", lo, hi);
    throw Refusal{std::string(opt) + buf + std::string(v) + "'"};
  }
  return *x;
}

// An entry's index is its id: defs pass it to the cli parser, and handle turns it back into the
// name.
constexpr std::string_view kOptionNames[] = {
    "--udp",           "--pack",           "--split",        "--pty",
    "--pty-link",      "--reopen-after",   "--down-for",     "--out",
    "--replay",        "--loop",           "--protocol",     "--serial-number",
    "--mode",          "--channels",       "--sensors",      "--wavelengths",
    "--noise-pm",      "--drift-pm",       "--drift-period", "--jump",
    "--seed",          "--samples",        "--baseline",     "--peak-height",
    "--peak-width-pm", "--spectrum-noise", "--rate",         "--frames",
    "--duration",      "--quiet",          "--help",         "--version"};

// Linear search over the names; the list is small, and this only runs once per map entry.
bool Listed(std::string_view name) {
  return std::find(std::begin(kOptionNames), std::end(kOptionNames), name) !=
         std::end(kOptionNames);
}

}  // namespace

// The array has static storage, so the span stays valid for the whole program.
std::span<const std::string_view> OptionNames() { return kOptionNames; }

// The limits in this text match the constants in the code: 6648 samples is kMaxSamples, 65279 is
// kMaxSafeWord, 1,575,279 pm is kV1MaxWavelengthPm, 1..32 channels is kMaxChannels, and 65507 is
// the --split bound.
std::string HelpText() {
  return R"(Usage: fbg-sim [OPTIONS] OUTPUT...
The FBG Station's stand-in device: produces the interrogator's byte stream
(wavelength or spectrum frames, protocol v1.0, v1.1 or v2.0) over UDP, over a
pseudo-terminal that acts as the serial port, or into a capture file.
At least one output is required; several may be combined (e.g. --udp and --out).
Numbers use '.' as the decimal point. Options take their value as the next
argument or after '=' (--rate=500); '--' ends the options.

Outputs:
  --udp [HOST:]PORT     send the stream as UDP datagrams to HOST:PORT; HOST defaults
                        to 127.0.0.1 (loopback). Another host is used only when named,
                        and a note says so. An IPv6 address goes in brackets:
                        [::1]:7070. The station listens on port 7070. Prints
                        'udp: ADDRESS:PORT' on standard output when the socket is ready.
  --pack K              UDP: K frames per datagram (default 1). A warning is printed
                        when a datagram exceeds the station's 12,800-byte receive area.
  --split B             UDP: cut the byte stream into datagrams of B bytes (1..65507)
                        regardless of frame boundaries. Not together with --pack.
  --pty                 create a pseudo-terminal and act as the device on it: prints
                        'pty: /dev/pts/N' on standard output, sends the frames there and
                        answers the station's mode commands "*chw!;" (wavelength mode)
                        and "*chs!;" (spectrum mode) by switching mode ('mode: NAME'
                        is printed). Open the printed path like a serial port.
  --pty-link PATH       with --pty: also make PATH a symbolic link to the slave, so the
                        station can open the same name across runs; an existing link
                        is replaced (any other file is refused), and the link is
                        removed at the end of the run.
  --reopen-after S      with --pty: every S seconds close the pseudo-terminal (the
                        station sees the device vanish), stay away for --down-for
                        seconds, then create a new one (new 'pty:' line, link updated).
  --down-for S          how long the device stays away on --reopen-after (default 2).
  --out FILE            write the raw byte stream into a capture file ('-' = standard
                        output; the report lines then go to standard error).
  --replay FILE         send a capture file instead of generating frames. The file is
                        cut into frames at the start markers of --protocol (bytes in
                        front of the first marker travel as one piece) and sent byte
                        for byte, paced by --rate. Generator options are ignored.
  --loop                with --replay: start again at the end of the file.

Frames:
  --protocol V          v1.0, v1.1 (default) or v2.0.
  --serial-number N     v1.0/v1.1: send the serial-number form (frame type 1) with
                        this unsigned 32-bit number. Numbers whose bytes hold FF FF
                        are refused: they would form a start marker.
  --mode M              wavelength (default) or spectrum: the mode the device starts in.
  --channels C          channels 1..32 (default 4).
  --sensors S|LIST      sensors per channel, 0..30: one number for every channel
                        (default 5), or a comma list with one entry per channel
                        (e.g. 3,0,30); a list alone also sets --channels.
  --wavelengths LIST    base wavelengths (pm) of sensors 1, 2, ... in every channel,
                        comma-separated; default: spread evenly over
                        1,515,000..1,560,000 pm (+10 pm per channel). With v1.x the
                        values must lie within 1,510,000..1,575,279 pm, what v1.x can
                        carry; drift, noise and jumps beyond it are clamped.
  --noise-pm X          standard deviation of the Gaussian noise per frame (default 1).
  --drift-pm X          amplitude of the slow sinusoidal drift (default 20), each
                        sensor with its own phase.
  --drift-period S      period of the drift in simulated seconds (default 60);
                        simulated time is frame / rate (frame / 1000 at --rate 0).
  --jump CH:S:AT:DELTA  from frame AT on (the first frame sent is 0), sensor S of
                        channel CH (both 1-based, as the station shows them) reads
                        DELTA pm higher (negative: lower). Repeatable.
  --seed N              seed of the noise and drift phases (default 1); a run is
                        reproducible byte for byte with the same options.

Spectrum mode (one channel per frame, in turn):
  --samples N           samples in each spectrum, 1..6648 (default 2048), spread over
                        1,510,000..1,575,000 pm. Frames above 12,800 bytes do not fit
                        one datagram: use --split for more than 6394 samples over UDP.
  --baseline X          baseline in counts (default 300).
  --peak-height X       height of each grating's Gaussian peak (default 3000).
  --peak-width-pm X     standard deviation of the peak in pm (default 80).
  --spectrum-noise X    noise of the samples in counts (default 20).
                        Samples are 16-bit and clamped to 0..65279 (FF FF never occurs).

Pacing and bounds:
  --rate HZ             frames per second (default 100); 0 = as fast as possible.
                        Above 5000, frames go out in small bursts every 0.2 ms.
  --frames N            stop after N frames.
  --duration S          stop after S seconds; a paced run sends the frames due
                        before then (rate x S of them).
  Without a bound the run goes on until SIGINT or SIGTERM. --out with --rate 0
  needs a bound.

Other:
  --quiet               no report at the end and no 'mode:'/'pty closed:' lines
                        (the 'pty:' and 'udp:' lines and errors still appear).
  --help                this text (-h too).
  --version             the program's version.

Report (standard output, one 'name: value unit' per line, at the end of a run):
  frames sent: N / bytes sent: N bytes / datagrams sent: N / frames dropped: N /
  duration: X s / rate: X frames/s / throughput: X MB/s / cpu: X s
  ('datagrams sent' with --udp, 'frames dropped' with --pty: frames the terminal
  had no room for.)

Exit codes: 0 done, 1 runtime failure (socket, pty, a write failing), 2 bad
arguments (also a host that does not resolve, a file that cannot be opened).

Examples:
  fbg-sim --udp 7070                              beside a station on this machine
  fbg-sim --udp 127.0.0.1:7070 --channels 32 --sensors 30 --rate 1000
  fbg-sim --udp 7070 --jump 1:2:500:800           exercise the jump monitor
  fbg-sim --pty --pty-link /tmp/fbg-tty           then open /tmp/fbg-tty in the station
  fbg-sim --out cap.bin --frames 1000 --rate 0    record a capture file
  fbg-sim --replay cap.bin --udp 7070 --rate 200  replay it
)";
}

Result<ParseStatus> ParseOptions(int argc, const char* const* argv, SimOptions& o) {
  // Resets o first, so defaults come from SimOptions and nothing is left over from an earlier
  // call.
  o = SimOptions{};
  // These locals keep what the cross-checks need once every option has been seen: whether
  // --channels or --pack was given explicitly, the raw sensor list, and the serial number, which
  // can only be judged once --protocol is known.
  bool channelsGiven = false;
  std::vector<int> sensorList;
  bool sensorsGiven = false;
  std::optional<uint32_t> serial;
  bool packGiven = false;
  try {
    using Handler = std::function<void(std::string_view, std::string_view)>;
    // Every listed name except the three flags, --help and --version has an entry here, so
    // withValue.at in handle always finds the handler. The handlers capture o and the locals by
    // reference.
    const std::map<std::string_view, Handler> withValue = {
        {"--udp",
         [&](std::string_view opt, std::string_view v) {
           o.udp = true;
           std::string_view port = v;
           if (v.starts_with('[')) {
             // [IPv6 address]:PORT, the brackets keeping the address's colons apart
             const size_t close = v.find(']');
             // This refuses "[::1" (no closing bracket), "[::1]" (nothing after it) and
             // "[::1]7070" (no colon).
             if (close == std::string_view::npos || close + 1 >= v.size() || v[close + 1] != ':') {
               throw Refusal{std::string(opt) + ": expected [ADDRESS]:PORT, got '" +
                             std::string(v) + "'"};
             }
             o.udpHost = std::string(v.substr(1, close - 1));
             port = v.substr(close + 2);
           } else if (const size_t colon = v.rfind(':'); colon != std::string_view::npos) {
             // More than one colon without brackets is taken for a bare IPv6 address: "::1:7070"
             // is refused rather than split at its last colon.
             if (v.find(':') != colon) {
               throw Refusal{std::string(opt) +
                             ": an IPv6 address goes in brackets: [ADDRESS]:PORT, "
                             "got '" +
                             std::string(v) + "'"};
             }
             o.udpHost = std::string(v.substr(0, colon));
             port = v.substr(colon + 1);
           }
           // Catches ":7070" and "[]:7070". The test reads o.udpHost, so a host left from an
           // earlier --udp in the same command line also counts.
           if (o.udpHost.empty())
             throw Refusal{std::string(opt) + ": empty host in '" + std::string(v) + "'"};
           // Port 0 is refused; the range check comes before the cast, so the value fits uint16_t.
           o.udpPort = static_cast<uint16_t>(IntIn(opt, port, 1, 65535));
         }},
        {"--pack",
         [&](auto opt, auto v) {
           o.pack = static_cast<int>(IntIn(opt, v, 1, 10000));
           // Only an explicit --pack counts in the cross-check against --split; a default pack
           // value does not.
           packGiven = true;
         }},
        {"--split",
         [&](auto opt, auto v) { o.split = static_cast<size_t>(IntIn(opt, v, 1, 65507)); }},
        {"--pty-link",
         [&](auto opt, auto v) {
           // An empty path is refused here. Whether --pty was given is checked only after parsing.
           if (v.empty()) throw Refusal{std::string(opt) + ": empty path"};
           o.ptyLink = std::string(v);
         }},
        {"--reopen-after", [&](auto opt, auto v) { o.reopenAfterS = NumberIn(opt, v, 0.01, 1e9); }},
        {"--down-for", [&](auto opt, auto v) { o.downForS = NumberIn(opt, v, 0.0, 1e6); }},
        {"--out",
         [&](auto opt, auto v) {
           if (v.empty()) throw Refusal{std::string(opt) + ": empty file name"};
           o.outFile = std::string(v);
         }},
        {"--replay",
         [&](auto opt, auto v) {
           if (v.empty()) throw Refusal{std::string(opt) + ": empty file name"};
           o.replayFile = std::string(v);
         }},
        {"--protocol",
         [&](std::string_view opt, std::string_view v) {
           // The table's name, or its number alone ("1.1").
           Result<const ProtocolLayout*> protocol = ProtocolByName(v);
           // "1.1" fails by name and is then tried as "v1.1"; a value that already starts with 'v'
           // gets only one try.
           if (!protocol && !v.starts_with('v')) protocol = ProtocolByName("v" + std::string(v));
           if (!protocol) {
             throw Refusal{std::string(opt) + ": expected " + ProtocolNameList() + ", got '" +
                           std::string(v) + "'"};
           }
           // Only the id is kept; the layout itself is looked up again where frames are built.
           o.format.protocol = (*protocol)->id;
         }},
        {"--serial-number",
         [&](auto opt, auto v) { serial = static_cast<uint32_t>(IntIn(opt, v, 0, 4294967295LL)); }},
        {"--mode",
         [&](std::string_view opt, std::string_view v) {
           // Exact, case-sensitive match; any other spelling is refused.
           if (v == "wavelength")
             o.mode = DeviceMode::kWavelength;
           else if (v == "spectrum")
             o.mode = DeviceMode::kSpectrum;
           else
             throw Refusal{std::string(opt) + ": expected wavelength or spectrum, got '" +
                           std::string(v) + "'"};
         }},
        {"--channels",
         [&](auto opt, auto v) {
           o.channels = static_cast<int>(IntIn(opt, v, 1, kMaxChannels));
           // Remembered so that a sensor list of a different length can be refused instead of
           // overriding --channels silently.
           channelsGiven = true;
         }},
        {"--sensors",
         [&](std::string_view opt, std::string_view v) {
           // A repeated --sensors replaces the earlier list rather than adding to it.
           sensorList.clear();
           for (std::string_view part : SplitOn(v, ',')) {
             sensorList.push_back(static_cast<int>(IntIn(opt, part, 0, kMaxSensorsPerChannel)));
           }
           // Length is checked after each entry has parsed, so a bad entry is reported before a
           // list that is too long.
           if (sensorList.size() > static_cast<size_t>(kMaxChannels)) {
             throw Refusal{std::string(opt) + ": at most 32 entries, got " +
                           std::to_string(sensorList.size())};
           }
           sensorsGiven = true;
         }},
        {"--wavelengths",
         [&](std::string_view opt, std::string_view v) {
           // Each --wavelengths replaces the earlier list. The v1.x range is checked after
           // parsing, because --protocol may come later on the command line.
           o.baseWavelengthsPm.clear();
           for (std::string_view part : SplitOn(v, ',')) {
             o.baseWavelengthsPm.push_back(NumberIn(opt, part, 0.0, 1e9));
           }
           if (o.baseWavelengthsPm.size() > static_cast<size_t>(kMaxSensorsPerChannel)) {
             throw Refusal{std::string(opt) + ": at most 30 wavelengths"};
           }
         }},
        {"--noise-pm", [&](auto opt, auto v) { o.noisePm = NumberIn(opt, v, 0.0, 1e5); }},
        {"--drift-pm", [&](auto opt, auto v) { o.driftPm = NumberIn(opt, v, 0.0, 1e5); }},
        {"--drift-period", [&](auto opt, auto v) { o.driftPeriodS = NumberIn(opt, v, 1e-6, 1e9); }},
        {"--jump",
         [&](std::string_view opt, std::string_view v) {
           const auto parts = SplitOn(v, ':');
           if (parts.size() != 4) {
             throw Refusal{std::string(opt) + ": expected CH:S:AT_FRAME:DELTA_PM, got '" +
                           std::string(v) + "'"};
           }
           // Channel and sensor are turned from 1-based to 0-based here; whether that sensor
           // exists is checked only once the channel counts are final.
           Jump j;
           j.channel = static_cast<int>(IntIn(opt, parts[0], 1, kMaxChannels)) - 1;
           j.sensor = static_cast<int>(IntIn(opt, parts[1], 1, kMaxSensorsPerChannel)) - 1;
           // The 2^62 bound keeps the value positive as int64 and exact when cast to uint64; the
           // same bound applies to --seed and --frames.
           j.atFrame = static_cast<uint64_t>(IntIn(opt, parts[2], 0, (1LL << 62)));
           j.deltaPm = NumberIn(opt, parts[3], -1e6, 1e6);
           o.jumps.push_back(j);
         }},
        {"--seed",
         [&](auto opt, auto v) { o.seed = static_cast<uint64_t>(IntIn(opt, v, 0, (1LL << 62))); }},
        {"--samples",
         [&](auto opt, auto v) { o.samples = static_cast<int>(IntIn(opt, v, 1, kMaxSamples)); }},
        {"--baseline", [&](auto opt, auto v) { o.baseline = NumberIn(opt, v, 0.0, kMaxSafeWord); }},
        {"--peak-height",
         [&](auto opt, auto v) { o.peakHeight = NumberIn(opt, v, 0.0, kMaxSafeWord); }},
        {"--peak-width-pm", [&](auto opt, auto v) { o.peakWidthPm = NumberIn(opt, v, 0.1, 1e5); }},
        {"--spectrum-noise",
         [&](auto opt, auto v) { o.spectrumNoise = NumberIn(opt, v, 0.0, 1e4); }},
        {"--rate", [&](auto opt, auto v) { o.rateHz = NumberIn(opt, v, 0.0, kMaxRateHz); }},
        {"--frames",
         [&](auto opt, auto v) {
           // A value of 0 passes this range check; whether it counts as a bound is decided in the
           // --out check further down.
           o.frames = static_cast<uint64_t>(IntIn(opt, v, 0, (1LL << 62)));
         }},
        {"--duration", [&](auto opt, auto v) { o.durationS = NumberIn(opt, v, 0.0, 1e9); }},
    };

    // The help test walks kOptionNames; an option missing there would go
    // undocumented unnoticed.
    for (const auto& [name, handler] : withValue) {
      // A failed consistency check between the map and the name list is returned like any argument
      // error.
      if (!Listed(name)) throw Refusal{"internal: option " + std::string(name) + " is not listed"};
    }

    // The reserve keeps longNames from reallocating while it is filled (at most 30 of the 32 slots
    // are used). Without it, moving the strings could leave the c_str pointers held in defs
    // dangling.
    std::vector<std::string> longNames;  // without "--"; the defs point into it
    std::vector<cli::OptionDef> defs;
    longNames.reserve(std::size(kOptionNames));
    for (size_t i = 0; i < std::size(kOptionNames); ++i) {
      const std::string_view name = kOptionNames[i];
      // These two are left to the cli parser, which reports them as CliStatus::Help and
      // CliStatus::Version.
      if (name == "--help" || name == "--version") continue;  // the helper's own
      longNames.emplace_back(name.substr(2));
      // Each def carries the name without dashes, whether the option takes a value (whether it has
      // a handler), and its index as the id.
      defs.push_back({longNames.back().c_str(), withValue.contains(name), static_cast<int>(i)});
    }
    // A Refusal must not travel through the cli parser, so it is turned into a failed Status here,
    // and the parser reports it.
    const auto handle = [&](int id, std::string_view value) -> Status {
      const std::string_view name = kOptionNames[static_cast<size_t>(id)];
      try {
        if (name == "--pty") {
          o.pty = true;
        } else if (name == "--loop") {
          o.loop = true;
        } else if (name == "--quiet") {
          o.quiet = true;
        } else {
          withValue.at(name)(name, value);
        }
      } catch (const Refusal& f) {
        return Fail(f.what);
      }
      return Done();
    };
    const Result<cli::CliStatus> parsed = cli::ParseCommandLine(argc, argv, defs, handle);
    // Unknown options, missing values and handler refusals all come back here as a problem.
    if (!parsed) return parsed.GetProblem();
    switch (*parsed) {
      case cli::CliStatus::Help:
        return ParseStatus::kHelp;
      case cli::CliStatus::Version:
        return ParseStatus::kVersion;
      case cli::CliStatus::Run:
        break;
    }

    // Cross-checks.
    if (sensorsGiven && sensorList.size() > 1) {
      // A list of several entries sets the channel count, e.g. --sensors 3,0,30 gives 3 channels.
      // Given together with --channels, the two must agree: the same list with --channels 4 is
      // refused.
      if (channelsGiven && static_cast<int>(sensorList.size()) != o.channels) {
        throw Refusal{"--sensors: the list has " + std::to_string(sensorList.size()) +
                      " entries but --channels is " + std::to_string(o.channels)};
      }
      o.channels = static_cast<int>(sensorList.size());
      o.sensorsPerChannel = sensorList;
    } else {
      // A single number, or no --sensors at all (5 per channel), applies to every channel:
      // --sensors 3 --channels 8 gives eight channels of 3.
      const int each = sensorsGiven ? sensorList[0] : 5;
      o.sensorsPerChannel.assign(static_cast<size_t>(o.channels), each);
    }
    if (serial) {
      // Only v1.0 and v1.1 have the serial-number frame type, so a serial number with v2.0 is
      // refused rather than ignored.
      if (o.format.protocol == kProtocolV20) {
        throw Refusal{"--serial-number: protocol v2.0 has no serial-number form"};
      }
      // For example, a number whose two low bytes are both 0xFF would put an FF FF pair in the
      // frame and cut it there.
      if (!SerialNumberIsSafe(*serial)) {
        throw Refusal{"--serial-number: " + std::to_string(*serial) +
                      " holds the bytes FF FF, which would form a start marker"};
      }
      o.format.serialNumber = serial;
    }
    // Only v1.x carries peaks as 16-bit offsets, so only then must the base wavelengths lie
    // between kV1BaseWavelengthPm and kV1MaxWavelengthPm; v2.0 takes any value that passed the
    // 0..1e9 check.
    if (o.format.protocol != kProtocolV20) {
      for (double wl : o.baseWavelengthsPm) {
        if (wl < kV1BaseWavelengthPm || wl > kV1MaxWavelengthPm) {
          // The cast to long long drops the fraction, so the message shows whole picometres.
          throw Refusal{"--wavelengths: " + std::to_string(static_cast<long long>(wl)) +
                        " pm is outside 1510000..1575279 pm, which protocol v1.x can carry"};
        }
      }
    }
    int maxSensors = 0;
    for (int s : o.sensorsPerChannel) maxSensors = std::max(maxSensors, s);
    // An empty list means the default spread. A given list needs one entry per sensor of the
    // largest channel; extra entries are allowed.
    if (!o.baseWavelengthsPm.empty() &&
        o.baseWavelengthsPm.size() < static_cast<size_t>(maxSensors)) {
      throw Refusal{"--wavelengths: " + std::to_string(o.baseWavelengthsPm.size()) +
                    " wavelengths given but a channel has " + std::to_string(maxSensors) +
                    " sensors"};
    }
    // Checked against the final counts: with --sensors 3,0, a jump on channel 2 is refused because
    // that channel has no sensors. The channel is checked first, so the index into
    // sensorsPerChannel stays in range.
    for (const Jump& j : o.jumps) {
      if (j.channel >= o.channels ||
          j.sensor >= o.sensorsPerChannel[static_cast<size_t>(j.channel)]) {
        throw Refusal{"--jump: channel " + std::to_string(j.channel + 1) + " has no sensor " +
                      std::to_string(j.sensor + 1)};
      }
    }
    // --pack needs an explicit --pack to conflict, but --split counts whenever its value is above
    // 0.
    if (packGiven && o.split > 0) throw Refusal{"--pack and --split cannot be combined"};
    if ((packGiven || o.split > 0) && !o.udp) throw Refusal{"--pack and --split need --udp"};
    // These options only make sense with the output they tune, so giving one without it is an
    // error rather than silently ignored.
    if (!o.ptyLink.empty() && !o.pty) throw Refusal{"--pty-link needs --pty"};
    if (o.reopenAfterS && !o.pty) throw Refusal{"--reopen-after needs --pty"};
    if (o.loop && o.replayFile.empty()) throw Refusal{"--loop needs --replay"};
    // At least one destination is required; --replay alone is not enough.
    if (!o.udp && !o.pty && o.outFile.empty()) {
      throw Refusal{"no output: give --udp, --pty or --out (see --help)"};
    }
    // The names are compared as text only, so two different spellings of the same file are not
    // caught.
    if (!o.outFile.empty() && o.outFile == o.replayFile) {
      throw Refusal{"--out and --replay name the same file"};
    }
    // An unpaced run writing to a file needs a way to end. A replay without --loop ends at the end
    // of its file, so it is exempt.
    if (!o.outFile.empty() && o.rateHz == 0.0 && !o.frames && !o.durationS &&
        !(o.replayFile.size() && !o.loop)) {
      throw Refusal{"--out with --rate 0 needs --frames or --duration (it would fill the disk)"};
    }
  } catch (const Refusal& f) {
    // Catches the cross-checks and the internal listing check; refusals from handlers were already
    // turned into failures inside handle.
    return Fail(f.what);
  }
  return ParseStatus::kRun;
}

}  // namespace fbg::sim
