// The station's link against the device simulator: real traffic over UDP and
// over a pseudo-terminal, mode commands answered by the device, and the device
// vanishing and coming back.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/link/link_test_support.h"
#include "tests/link/sim_process.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

// Path of the simulator executable, supplied as a macro.
constexpr const char* kSim = FBG_SIM_PATH;

// One way of cutting the simulator's output into datagrams, with the receive count it must
// produce.
struct UdpRun {
  const char* name;
  std::vector<std::string> shaping;  // how frames are cut into datagrams
  // ReceiveCount counts datagrams, so this number depends on the shaping and not only on the
  // frames.
  int32_t datagrams;                 // expected receipts for kFrames frames
};
// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const UdpRun& run, std::ostream* os) { *os << run.name; }

constexpr int kFrames = 300;
constexpr int kChannels = 4;
constexpr int kSensors = 8;

class SimOverUdp : public ::testing::TestWithParam<UdpRun> {};

TEST_P(SimOverUdp, EveryFrameSentIsDecoded) {
  TempDir dir;
  LinkRig rig;
  const int32_t port = FreeUdpPort();
  ASSERT_EQ(rig.link.Open(UdpRequest(port, "127.0.0.1")).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());

  std::vector<std::string> args{"--udp",      "127.0.0.1:" + std::to_string(port),
                                "--channels", std::to_string(kChannels),
                                "--sensors",  std::to_string(kSensors),
                                "--rate",     "3000",
                                "--frames",   std::to_string(kFrames)};
  args.insert(args.end(), GetParam().shaping.begin(), GetParam().shaping.end());
  SimProcess sim(kSim, args, (dir / "sim.txt").string());
  ASSERT_TRUE(sim.started());
  // The simulator has to finish all 300 frames (0.1 s at 3000 frames/s) first, so the counts
  // checked below are final.
  ASSERT_TRUE(sim.Wait(std::chrono::seconds(20)));
  ASSERT_EQ(sim.exitCode(), 0);

  // The last frame too: complete by its header, it needs no further marker.
  ASSERT_TRUE(WaitFor([&] { return rig.Decoded() == kFrames; })) << rig.Decoded();
  const LinkState& s = rig.link.State();
  EXPECT_EQ(s.ReceiveCount.load(), GetParam().datagrams);
  EXPECT_EQ(s.ForeignDatagrams.load(), 0u);
  EXPECT_EQ(s.LastSourceAddress(), "127.0.0.1");
  // 300 frames x 4 channels x 8 sensors = 9600 peaks.
  EXPECT_EQ(rig.tables->counters.PeaksAssigned.load(),
            static_cast<uint64_t>(kFrames * kChannels * kSensors));
  for (int c = 0; c < kChannels; ++c) EXPECT_EQ(rig.tables->ChannelPresent[c].load(), 1) << c;
  // Only the channels the simulator sends are marked present; index 4, the next one, stays 0.
  EXPECT_EQ(rig.tables->ChannelPresent[kChannels].load(), 0);
  EXPECT_EQ(rig.tables->counters.BytesDiscarded.load(), 0u);
  EXPECT_EQ(rig.sink.StatusTexts(), std::vector<std::string>{""});  // no complaint
}

// v1.1 frame of 4 x 8 peaks: 5 + 4 + 2 x 32 = 73 bytes.
constexpr int kFrameBytes = 5 + kChannels + 2 * kChannels * kSensors;
INSTANTIATE_TEST_SUITE_P(
    Shapes, SimOverUdp,
    ::testing::Values(
        UdpRun{"OneFramePerDatagram", {}, kFrames},
        UdpRun{"SevenFramesPerDatagram", {"--pack", "7"}, (kFrames + 6) / 7},
        UdpRun{"SplitEvery50Bytes", {"--split", "50"}, (kFrames * kFrameBytes + 49) / 50}),
    [](const auto& info) { return std::string(info.param.name); });

// The simulator creates the pty link path itself, so the test waits for it to exist before opening
// it.
bool WaitForLink(const std::string& path) {
  return WaitFor([&] { return std::filesystem::exists(path); });
}

TEST(SimOverPty, ModeCommandsSwitchTheDeviceAndTheStationFollows) {
  TempDir dir;
  const std::string link = (dir / "tty").string();
  SimProcess sim(kSim,
                 {"--pty", "--pty-link", link, "--channels", "2", "--sensors", "3", "--rate", "200",
                  "--duration", "30"},
                 (dir / "sim.txt").string());
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(WaitForLink(link));

  LinkRig rig;
  ASSERT_EQ(rig.link.Open(SerialRequest(link)).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  // At least five decoded frames show that data flows before the mode is switched.
  ASSERT_TRUE(WaitFor([&] { return rig.Decoded() >= 5; }));
  EXPECT_EQ(rig.tables->ChannelPresent[1].load(), 1);

  const DeviceCommandResult spectrum = rig.link.SendDeviceCommand(DeviceCommand::SpectrumMode);
  EXPECT_TRUE(spectrum.sentToPort);
  EXPECT_TRUE(spectrum.setSpectrumGraphRange);
  // The command is sent at once, but the mode table changes later, so each switch is awaited.
  ASSERT_TRUE(WaitFor([&] { return rig.tables->modes.DeviceMode.load() == kSpectrumMode; }));
  EXPECT_TRUE(rig.link.SendDeviceCommand(DeviceCommand::WavelengthMode).sentToPort);
  ASSERT_TRUE(WaitFor([&] { return rig.tables->modes.DeviceMode.load() == kWavelengthMode; }));

  std::vector<std::string> modes;
  for (const auto& m : rig.sink.Messages()) {
    if (m.kind == WindowMessage::ModeChanged) modes.push_back(m.text);
  }
  // Spectrum and then wavelength must give the ModeChanged texts "ResetOS" and then "ResetWL", in
  // that order.
  EXPECT_EQ(modes, (std::vector<std::string>{"ResetOS", "ResetWL"}));
  EXPECT_EQ(rig.link.Close(), ToggleOutcome::Closed);
}

TEST(SimOverPty, TheDeviceVanishesAndComesBackWithoutTheOperator) {
  TempDir dir;
  const std::string link = (dir / "tty").string();
  // The simulator runs with --reopen-after 3 and --down-for 1.5. Each wait below has the
  // five-second default bound to see the lost and back texts.
  SimProcess sim(kSim,
                 {"--pty", "--pty-link", link, "--rate", "200", "--reopen-after", "3", "--down-for",
                  "1.5", "--duration", "30"},
                 (dir / "sim.txt").string());
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(WaitForLink(link));

  LinkRig rig;
  const LinkState& s = rig.link.State();
  ASSERT_EQ(rig.link.Open(SerialRequest(link)).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  ASSERT_TRUE(WaitFor([&] { return rig.Decoded() > 0; }));

  ASSERT_TRUE(WaitFor([&] { return HasStatus(rig.sink, "Serial device lost: " + link); }));
  EXPECT_EQ(rig.link.Phase(), LinkPhase::Open);
  ASSERT_TRUE(WaitFor([&] { return HasStatus(rig.sink, "Serial device back: " + link); }));
  const uint64_t atReturn = rig.Decoded();
  // Twenty more frames after the return show that data flows again, not just that the text
  // appeared.
  ASSERT_TRUE(WaitFor([&] { return rig.Decoded() >= atReturn + 20; }));
  EXPECT_GE(s.DeviceBackCount.load(), 1u);
  // A single LinkOpened over the whole test: the return is reported only by status text, and no
  // new open happens.
  EXPECT_EQ(CountMessages(rig.sink, WindowMessage::LinkOpened), 1);
  EXPECT_EQ(rig.link.Close(), ToggleOutcome::Closed);
}

}  // namespace
}  // namespace fbg::test
