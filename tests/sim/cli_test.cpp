// The fbg-sim program end to end: help and exit codes, UDP datagrams
// reassembled by the station (one frame each, --pack, --split), the
// pseudo-terminal answering the mode commands and coming back after
// --reopen-after, and a capture file replayed byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fbg_version.h"
#include "tests/sim/sim_process.h"
#include "tests/sim/station_side.h"
#include "tests/sim/udp_receiver.h"
#include "tests/support/temp_dir.h"
#include "tools/fbg_sim/frame_source.h"
#include "tools/fbg_sim/sim_options.h"

namespace fbg::sim {
namespace {

using namespace std::chrono_literals;
using test::RunSim;
using test::SimProcess;
using test::StationSide;
using test::UdpReceiver;

// The file's bytes as they are, with no line-end conversion.
std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Joins the datagrams back into one stream, in the order received.
std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The stream the generator makes for these arguments, rebuilt in-process.
std::vector<uint8_t> ExpectedStream(std::vector<std::string> args, int frames) {
  // ParseOptions reads argv as main gets it, so a program name comes first.
  args.insert(args.begin(), "fbg-sim");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  SimOptions o;
  const Result<ParseStatus> parsed = ParseOptions(static_cast<int>(argv.size()), argv.data(), o);
  EXPECT_TRUE(parsed && *parsed == ParseStatus::kRun);
  // Built from the same options, so the test relies on the generator giving the same bytes on each
  // run.
  GeneratorSource gen(o);
  std::vector<uint8_t> all;
  for (int i = 0; i < frames; ++i) {
    const auto f = gen.Next(o.mode);
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

TEST(Cli, HelpDocumentsEveryOption) {
  fbg::test::TempDir dir;
  std::string out;
  // RunSim returns the exit code, sends stderr to the given file and puts stdout into out.
  ASSERT_EQ(RunSim({"--help"}, (dir / "err").string(), &out), 0);
  for (std::string_view name : OptionNames()) {
    EXPECT_NE(out.find(std::string(name)), std::string::npos) << name;
  }
}

TEST(Cli, BadArgumentsExitWithCode2) {
  fbg::test::TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--udp", "9", "--channels", "99"},
      {"--udp", "9", "--nonsense"},
      {"--udp", "no-such-host.invalid:7070", "--frames", "1"},
      {"--udp", "9", "--jump", "x"},
      {"--replay", (dir / "missing.bin").string(), "--udp", "9"},
      {"--out", (dir / "no" / "such" / "dir.bin").string(), "--frames", "1"},
      {"--pty", "--pty-link", (dir / "plain.txt").string(), "--frames", "1"},
  };
  // Written before the loop, so the --pty-link case finds a plain file at the link's path.
  std::ofstream(dir / "plain.txt") << "not a link";
  for (const auto& args : cases) {
    SimProcess p(args, (dir / "err").string());
    ASSERT_TRUE(p.Started());
    // Every bad argument list, the empty one included, must end with exit code 2 and a message
    // starting "fbg-sim: ".
    EXPECT_EQ(p.Wait(10s), 2) << ::testing::PrintToString(args);
    EXPECT_NE(p.Stderr().find("fbg-sim: "), std::string::npos) << p.Stderr();
  }
  // The plain file was not turned into a link.
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "plain.txt"));  // left alone
}

TEST(Cli, VersionAndEndOfOptions) {
  fbg::test::TempDir dir;
  std::string out;
  ASSERT_EQ(RunSim({"--version"}, (dir / "err").string(), &out), 0);
  EXPECT_EQ(out, "fbg-sim " FBG_VERSION "\n");
  // After "--" nothing is an option, and fbg-sim takes no other arguments.
  SimProcess p({"--udp", "9", "--", "--frames", "1"}, (dir / "err").string());
  ASSERT_TRUE(p.Started());
  EXPECT_EQ(p.Wait(10s), 2);
  EXPECT_NE(p.Stderr().find("unexpected argument '--frames'"), std::string::npos) << p.Stderr();
}

// An IPv6 device network: the datagrams reach a socket bound to ::1.
TEST(Cli, SendsToAnIpv6Address) {
  // Bound to port 0, so the system picks a free port, which getsockname then reads back.
  const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    GTEST_SKIP() << "no IPv6 loopback on this machine";
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string port = std::to_string(ntohs(a.sin6_port));
  fbg::test::TempDir dir;
  std::string out;
  ASSERT_EQ(RunSim({"--udp", "[::1]:" + port, "--frames", "5", "--rate", "0"},
                   (dir / "err").string(), &out),
            0)
      << out;
  EXPECT_NE(out.find("udp: [::1]:" + port), std::string::npos) << out;
  int datagrams = 0;
  pollfd p{fd, POLLIN, 0};
  uint8_t buffer[65536];
  while (poll(&p, 1, 200) > 0 && recv(fd, buffer, sizeof buffer, 0) > 0) ++datagrams;
  close(fd);
  EXPECT_EQ(datagrams, 5);
}

TEST(Cli, BoundedRunReportsMachineReadableLines) {
  fbg::test::TempDir dir;
  std::string out;
  // Wall time around the whole run checks that --duration paces the output.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunSim({"--out", (dir / "c.bin").string(), "--rate", "200", "--duration", "0.5"},
                   (dir / "err").string(), &out),
            0);
  const auto took = std::chrono::steady_clock::now() - start;
  // A little under 0.5 s for timer slack, with a loose upper bound for slow machines.
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 5s);
  // Frames 0..99 are due within 0.5 s at 200 Hz.
  EXPECT_NE(out.find("frames sent: 100\n"), std::string::npos) << out;
  EXPECT_NE(out.find("rate: "), std::string::npos) << out;
  EXPECT_NE(out.find(" frames/s\n"), std::string::npos) << out;
  // 100 frames of 49 bytes each for these options.
  EXPECT_EQ(ReadFile(dir / "c.bin").size(), 100u * (5 + 4 + 2 * 20));
  // With --rate 0 and --frames 7, the run stops after exactly 7 frames.
  ASSERT_EQ(RunSim({"--out", (dir / "d.bin").string(), "--rate", "0", "--frames", "7"},
                   (dir / "err").string(), &out),
            0);
  EXPECT_NE(out.find("frames sent: 7\n"), std::string::npos) << out;
}

// ---- UDP: the station reassembles every way of cutting the stream ------------

struct UdpCase {
  std::string name;
  // Empty means one frame per datagram.
  std::vector<std::string> cut;  // --pack/--split arguments
  // Options passed to the generator; they change the frames, not how they are cut.
  std::vector<std::string> device;
};

// Lets gtest print a case by its name.
void PrintTo(const UdpCase& c, std::ostream* os) { *os << c.name; }

class UdpDatagrams : public ::testing::TestWithParam<UdpCase> {};

TEST_P(UdpDatagrams, StationReassemblesTheStream) {
  constexpr int kFrames = 30;
  fbg::test::TempDir dir;
  UdpReceiver rx;
  // Collecting starts before the sim runs, so no early datagram is lost.
  rx.StartCollecting();
  std::vector<std::string> args = {"--udp",    "127.0.0.1:" + std::to_string(rx.port()),
                                   "--rate",   "0",
                                   "--frames", std::to_string(kFrames),
                                   "--out",    (dir / "cap.bin").string()};
  args.insert(args.end(), GetParam().device.begin(), GetParam().device.end());
  args.insert(args.end(), GetParam().cut.begin(), GetParam().cut.end());
  std::string out;
  ASSERT_EQ(RunSim(args, (dir / "err").string(), &out), 0) << out;
  const auto datagrams = rx.StopCollecting();
  const auto stream = Concat(datagrams);

  // The bytes are exactly the generator's, and the capture holds the same.
  const auto expected = ExpectedStream(args, kFrames);
  EXPECT_EQ(stream, expected);
  EXPECT_EQ(ReadFile(dir / "cap.bin"), expected);

  // The cut is the one asked for.
  const size_t frame = expected.size() / kFrames;
  const std::vector<std::string>& cut = GetParam().cut;
  if (cut.empty()) {
    ASSERT_EQ(datagrams.size(), size_t{kFrames});
    for (const auto& d : datagrams) EXPECT_EQ(d.size(), frame);
  } else if (cut[0] == "--pack") {
    const size_t k = std::stoul(cut[1]);
    // The datagram count rounds up: pack 3 gives 10 datagrams, pack 4 gives 8, the last holding
    // the 2 frames left over.
    ASSERT_EQ(datagrams.size(), (kFrames + k - 1) / k);
    for (size_t i = 0; i + 1 < datagrams.size(); ++i) EXPECT_EQ(datagrams[i].size(), k * frame);
  } else {
    // Split b gives ceil(stream length / b) datagrams; all but the last are exactly b bytes.
    const size_t b = std::stoul(cut[1]);
    ASSERT_EQ(datagrams.size(), (expected.size() + b - 1) / b);
    for (size_t i = 0; i + 1 < datagrams.size(); ++i) EXPECT_EQ(datagrams[i].size(), b);
  }
  EXPECT_NE(out.find("datagrams sent: " + std::to_string(datagrams.size()) + "\n"),
            std::string::npos)
      << out;

  // Fed datagram by datagram, the station decodes every frame, the last one
  // too (complete by its header, it does not wait for a next marker).
  SimOptions o;
  // Parsed again to learn the protocol, channel count and mode the station must expect.
  std::vector<const char*> argv{"fbg-sim"};
  for (const auto& a : args) argv.push_back(a.c_str());
  const Result<ParseStatus> parsed = ParseOptions(static_cast<int>(argv.size()), argv.data(), o);
  ASSERT_TRUE(parsed && *parsed == ParseStatus::kRun);
  StationSide station(o.format.protocol);
  for (const auto& d : datagrams) station.Feed(d);
  EXPECT_EQ(station.FramesDecoded(), size_t{kFrames});
  // Status texts may appear only when a serial number was asked for.
  EXPECT_TRUE(station.sink().StatusTexts().empty() || o.format.serialNumber);
  if (o.mode == DeviceMode::kWavelength) {
    // The last sensor of the last channel seen shows the whole frame was decoded.
    EXPECT_TRUE(station.Present(o.channels - 1, o.sensorsPerChannel.back() - 1));
  } else {
    EXPECT_EQ(station.Spectrum(o.channels - 1).size(), static_cast<size_t>(o.samples));
  }
}

// The name generator makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    Cuts, UdpDatagrams,
    ::testing::Values(
        UdpCase{"frame_per_datagram_v11", {}, {"--channels", "8", "--sensors", "10"}},
        UdpCase{"pack3_v11", {"--pack", "3"}, {"--channels", "8", "--sensors", "10"}},
        UdpCase{"split1000_v11", {"--split", "1000"}, {"--channels", "8", "--sensors", "10"}},
        UdpCase{"split7_v20", {"--split", "7"}, {"--protocol", "v2.0", "--channels", "3"}},
        UdpCase{
            "pack4_v10_serial",
            {"--pack", "4"},
            {"--protocol", "v1.0", "--serial-number", "42", "--channels", "32", "--sensors", "30"}},
        UdpCase{"split333_spectrum_v20",
                {"--split", "333"},
                {"--protocol", "v2.0", "--mode", "spectrum", "--samples", "1000"}}),
    [](const auto& info) { return info.param.name; });

TEST(Cli, KeepsSendingWhileNobodyListensYet) {
  // The station often starts after the device: the first datagrams meet a
  // closed port (ICMP "port unreachable"), and sending must simply go on.
  fbg::test::TempDir dir;
  uint16_t port = 0;
  {
    // Opened and closed within the block, so the port is free while the sim starts sending to it.
    UdpReceiver probe;  // a port that is free right now
    port = probe.port();
  }
  SimProcess sim({"--udp", std::to_string(port), "--rate", "500", "--duration", "1.5"},
                 (dir / "err").string());
  ASSERT_TRUE(sim.Started());
  // Waits until the sim has reported where it sends, before starting the 300 ms with nobody
  // listening.
  ASSERT_TRUE(sim.WaitFor("udp: 127.0.0.1:" + std::to_string(port), 5s).has_value());
  std::this_thread::sleep_for(300ms);
  UdpReceiver late(port);
  late.StartCollecting();
  EXPECT_EQ(sim.Wait(10s), 0) << sim.Stderr();
  const auto datagrams = late.StopCollecting();
  // 1.5 s at 500 Hz is 750 frames; the late receiver misses about the first 300 ms, which still
  // leaves well over 100.
  EXPECT_GT(datagrams.size(), 100u);
  StationSide station(kProtocolV11);
  for (const auto& d : datagrams) station.Feed(d);
  EXPECT_GE(station.FramesDecoded(), datagrams.size() - 1);
  // 500 Hz times 1.5 s is 750, so no frame was dropped by the sends that met a closed port.
  EXPECT_NE(sim.Output().find("frames sent: 750\n"), std::string::npos) << sim.Output();
}

TEST(Cli, StreamToStandardOutputMovesTheReportToStandardError) {
  fbg::test::TempDir dir;
  SimProcess sim(
      {"--out", "-", "--frames", "3", "--rate", "0", "--channels", "1", "--sensors", "2"},
      (dir / "err").string());
  ASSERT_EQ(sim.Wait(10s), 0);
  EXPECT_NE(sim.Stderr().find("frames sent: 3\n"), std::string::npos) << sim.Stderr();
  EXPECT_EQ(sim.Output().find("frames sent"), std::string::npos);
}

// ---- the pseudo-terminal -------------------------------------------------------

// The station's side of the serial port: opened by name, raw.
int OpenPort(const std::string& path) {
  // O_NOCTTY keeps the pty from becoming the controlling terminal, and O_NONBLOCK lets read return
  // EAGAIN instead of blocking.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  // Raw mode turns off line processing, so every byte passes unchanged both ways.
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// Reads from the port into the station until done() or the timeout; false on
// timeout or when the device went away.
template <typename Done>
bool ReadUntil(int fd, StationSide& station, Done done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  uint8_t buf[4096];
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    pollfd p{fd, POLLIN, 0};
    // The 50 ms poll lets done() and the deadline be checked again even when no data arrives.
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      station.Feed({buf, static_cast<size_t>(n)});
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      return false;
    }
  }
  return true;
}

TEST(Pty, AnswersTheModeCommands) {
  fbg::test::TempDir dir;
  const std::string link = (dir / "tty").string();
  SimProcess sim({"--pty", "--pty-link", link, "--rate", "200", "--duration", "30", "--channels",
                  "4", "--sensors", "3", "--samples", "1500"},
                 (dir / "err").string());
  ASSERT_TRUE(sim.Started());
  const auto path = sim.WaitFor("pty: ", 5s);
  ASSERT_TRUE(path.has_value()) << sim.Stderr();
  // The sim prints the pty's path after "pty: ", and the link must point to it.
  EXPECT_TRUE(path->starts_with("/dev/pts/")) << *path;
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), *path);

  const int fd = OpenPort(link);
  ASSERT_GE(fd, 0);
  StationSide station(kProtocolV11);
  // The first frames come in wavelength mode, with channel 4 sensor 3 present.
  ASSERT_TRUE(ReadUntil(
      fd, station, [&] { return station.FramesDecoded() >= 5; }, 5s));
  EXPECT_EQ(station.DeviceMode(), kWavelengthMode);
  EXPECT_TRUE(station.Present(3, 2));

  // Six bytes of command, written in one go, switch the device to spectrum.
  ASSERT_EQ(write(fd, "*chs!;", 6), 6);
  ASSERT_TRUE(ReadUntil(
      fd, station, [&] { return station.DeviceMode() == kSpectrumMode; }, 5s));
  // Channel index 3, the last of four, must carry the 1500 samples asked for.
  ASSERT_TRUE(ReadUntil(
      fd, station, [&] { return station.Spectrum(3).size() == 1500u; }, 5s));
  EXPECT_TRUE(sim.WaitFor("mode: spectrum", 5s).has_value()) << sim.Output();

  // A command split over two writes, with noise in front, still counts.
  ASSERT_EQ(write(fd, "xx*ch", 5), 5);
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(write(fd, "w!;", 3), 3);
  ASSERT_TRUE(ReadUntil(
      fd, station, [&] { return station.DeviceMode() == kWavelengthMode; }, 5s));
  EXPECT_TRUE(sim.WaitFor("mode: wavelength", 5s).has_value()) << sim.Output();

  std::vector<std::string> modes;
  for (const auto& m : station.sink().Messages()) {
    if (m.kind == WindowMessage::ModeChanged) modes.push_back(m.text);
  }
  // The station logged exactly two mode changes, in order.
  EXPECT_EQ(modes, (std::vector<std::string>{"ResetOS", "ResetWL"}));
  close(fd);

  // SIGTERM ends the run normally: exit code 0, a report, and the link removed.
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(10s), 0);
  EXPECT_NE(sim.Output().find("frames sent: "), std::string::npos) << sim.Output();
  EXPECT_FALSE(std::filesystem::is_symlink(link));  // removed at the end of the run
}

TEST(Pty, DeviceVanishesAndComesBackUnderTheSameName) {
  fbg::test::TempDir dir;
  const std::string link = (dir / "tty").string();
  // Ready before the device starts: a sanitizer build takes long to set up
  // the tables, and the device goes away on its own schedule.
  StationSide station(kProtocolV11);
  SimProcess sim({"--pty", "--pty-link", link, "--rate", "200", "--duration", "30",
                  "--reopen-after", "1.5", "--down-for", "0.4"},
                 (dir / "err").string());
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(sim.WaitFor("pty: ", 5s).has_value());
  // First opened through the link, so the same name can be opened again after the device returns.
  int fd = OpenPort(link);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(ReadUntil(
      fd, station, [&] { return station.FramesDecoded() >= 3; }, 5s));
  // The device goes away: the read fails.
  EXPECT_FALSE(ReadUntil(
      fd, station, [] { return false; }, 5s));
  close(fd);
  // It comes back under the same name.
  fd = -1;
  // Retries every 20 ms for up to 5 s, since the link is away for --down-for 0.4 s after the 1.5 s
  // of --reopen-after.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (fd < 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
    fd = OpenPort(link);
  }
  ASSERT_GE(fd, 0);
  // Only frames read after reopening count toward the next three.
  const uint64_t before = station.FramesDecoded();
  ASSERT_TRUE(ReadUntil(
      fd, station, [&] { return station.FramesDecoded() >= before + 3; }, 5s));
  close(fd);
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(10s), 0);
  // The report records the device going away.
  EXPECT_NE(sim.Output().find("pty closed: "), std::string::npos) << sim.Output();
}

// ---- capture and replay --------------------------------------------------------

TEST(Replay, SendsTheCaptureByteForByte) {
  fbg::test::TempDir dir;
  const auto cap = dir / "cap.bin";
  ASSERT_EQ(RunSim({"--out", cap.string(), "--protocol", "v2.0", "--frames", "100", "--rate", "0",
                    "--channels", "3", "--sensors", "4", "--jump", "2:3:50:1000"},
                   (dir / "err").string()),
            0);
  auto original = ReadFile(cap);
  // 100 frames of 58 bytes each for these options.
  ASSERT_EQ(original.size(), 100u * (7 + 3 + 4 * 12));
  // Junk in front of the first marker and a torn frame at the end travel too.
  std::vector<uint8_t> file = {0x01, 0x02, 0x03};
  file.insert(file.end(), original.begin(), original.end());
  // The first 20 bytes of the capture, a frame cut short.
  file.insert(file.end(), original.begin(), original.begin() + 20);
  const auto input = dir / "input.bin";
  {
    std::ofstream f(input, std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }

  // Paced (a datagram at a time) and flat out (runs of equal datagrams go
  // down the stack together and must come out as the same datagrams).
  for (const char* rate : {"2000", "0"}) {
    SCOPED_TRACE(std::string("--rate ") + rate);
    UdpReceiver rx;
    rx.StartCollecting();
    std::string out;
    ASSERT_EQ(
        RunSim({"--replay", input.string(), "--protocol", "v2.0", "--udp",
                std::to_string(rx.port()), "--out", (dir / "again.bin").string(), "--rate", rate},
               (dir / "err").string(), &out),
        0)
        << out;
    const auto datagrams = rx.StopCollecting();
    EXPECT_EQ(Concat(datagrams), file);
    // --out records the replayed bytes just as they were sent.
    EXPECT_EQ(ReadFile(dir / "again.bin"), file);
    // One piece per datagram: the junk, 100 frames, the torn tail.
    ASSERT_EQ(datagrams.size(), 102u);
    EXPECT_EQ(datagrams[0].size(), 3u);
    EXPECT_EQ(datagrams[1].size(), original.size() / 100);
    EXPECT_EQ(datagrams[101].size(), 20u);
    // The count includes the junk and the torn tail, 100 + 2.
    EXPECT_NE(out.find("frames sent: 102\n"), std::string::npos) << out;

    StationSide station(kProtocolV20);
    for (const auto& d : datagrams) station.Feed(d);
    EXPECT_EQ(station.FramesDecoded(), 100u);  // the torn tail's marker ends frame 100
    // Channel index 1, sensor index 2 is present, so frame content was decoded, not only counted.
    EXPECT_TRUE(station.Present(1, 2));
  }
}

TEST(Replay, LoopRepeatsTheFile) {
  fbg::test::TempDir dir;
  const auto cap = dir / "cap.bin";
  ASSERT_EQ(
      RunSim({"--out", cap.string(), "--frames", "10", "--rate", "0"}, (dir / "err").string()), 0);
  // --loop restarts the 10-frame file until 25 frames are sent.
  ASSERT_EQ(RunSim({"--replay", cap.string(), "--loop", "--frames", "25", "--rate", "0", "--out",
                    (dir / "b.bin").string()},
                   (dir / "err").string()),
            0);
  const auto a = ReadFile(cap);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), a.begin(), a.end());
  // 25 frames are two whole passes plus 5 frames, which is half the file since every frame has the
  // same length.
  expected.insert(expected.end(), a.begin(), a.begin() + static_cast<long>(a.size() / 2));
  EXPECT_EQ(ReadFile(dir / "b.bin"), expected);
}

}  // namespace
}  // namespace fbg::sim
