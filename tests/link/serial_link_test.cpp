// The serial link on real pseudo-terminals: the test holds the master side,
// the station opens the slave like a serial port.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "link/serial_port.h"
#include "tests/core/frame_builder.h"
#include "tests/link/link_test_support.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

const Bytes kFrameA = V1Frame({{100, 200}, {300}});
const Bytes kFrameB = V1Frame({{120, 220}, {320}});

TEST(SerialLink, FramesFromThePseudoTerminalAreDecoded) {
  PtyMaster device;
  ASSERT_TRUE(device.ok());
  LinkRig rig;
  ASSERT_EQ(rig.link.ToggleLink(SerialRequest(device.slave())).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  EXPECT_EQ(rig.link.ComPortIndex(), 0);
  EXPECT_EQ(rig.link.BaudRate(), 921600u);
  EXPECT_EQ(rig.tables->modes.LinkKind.load(), kLinkSerial);
  const std::vector<RecordingSink::Message> opened{{WindowMessage::StatusText, ""},
                                                   {WindowMessage::LinkOpened, ""}};
  EXPECT_EQ(rig.sink.Messages(), opened);

  // More than one 64-byte read's worth, so reads are cut at the size limit.
  Bytes stream;
  for (int i = 0; i < 20; ++i) {
    const Bytes& f = i % 2 == 0 ? kFrameA : kFrameB;
    stream.insert(stream.end(), f.begin(), f.end());
  }
  ASSERT_TRUE(device.Write(stream));
  // Every frame, the last one too: it is complete by its header.
  ASSERT_TRUE(WaitFor([&] { return rig.Decoded() == 20; }));
  EXPECT_GE(rig.link.State().ReceiveCount.load(),
            static_cast<int32_t>(stream.size() / kSerialReadSize));
  EXPECT_EQ(rig.tables->sensors.LastWavelength[SensorIndex(1, 0)].load(),
            1510320.0f);  // frame 20: B

  EXPECT_EQ(rig.link.ToggleLink(SerialRequest(device.slave())).outcome, ToggleOutcome::Closed);
  // The port is free again: a second open works.
  ASSERT_EQ(rig.link.ToggleLink(SerialRequest(device.slave())).outcome, ToggleOutcome::Started);
  EXPECT_TRUE(rig.WaitOpen());
}

TEST(SerialLink, ModeCommandsReachTheDeviceOnlyOverAnOpenSerialPort) {
  PtyMaster device;
  ASSERT_TRUE(device.ok());
  LinkRig rig;
  // Closed: nothing is sent and the graph keeps its range.
  DeviceCommandResult r = rig.link.SendDeviceCommand(DeviceCommand::SpectrumMode);
  EXPECT_FALSE(r.sentToPort);
  EXPECT_FALSE(r.setSpectrumGraphRange);

  ASSERT_EQ(rig.link.Open(SerialRequest(device.slave())).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  r = rig.link.SendDeviceCommand(DeviceCommand::WavelengthMode);
  EXPECT_TRUE(r.sentToPort);
  EXPECT_FALSE(r.setSpectrumGraphRange);
  EXPECT_EQ(device.Read(6), "*chw!;");
  r = rig.link.SendDeviceCommand(DeviceCommand::SpectrumMode);
  EXPECT_TRUE(r.sentToPort);
  EXPECT_TRUE(r.setSpectrumGraphRange);
  EXPECT_EQ(device.Read(6), "*chs!;");
  rig.link.Close();

  // UDP link open: the commands have no port to go to.
  ASSERT_EQ(rig.link.Open(UdpRequest(FreeUdpPort())).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  EXPECT_FALSE(rig.link.SendDeviceCommand(DeviceCommand::SpectrumMode).sentToPort);
  EXPECT_EQ(device.Read(1, std::chrono::milliseconds(100)), "");
}

TEST(SerialLink, EveryOpenFailureHasItsText) {
  TempDir dir;
  { std::ofstream(dir / "plain-file") << "not a terminal"; }
  PtyMaster busy;
  ASSERT_TRUE(busy.ok());
  SerialPort holder;
  ASSERT_EQ(holder.OpenSerial(busy.slave(), 115200), SerialOpenError::None);

  const struct {
    std::string path;
    const char* text;
  } rows[] = {
      {(dir / "no-such-port").string(), "Open Comm failed."},
      {busy.slave(), "Open Comm failed."},  // already open: not shared
      {(dir / "plain-file").string(), "Setting Comm parameters error."},
  };
  for (const auto& row : rows) {
    LinkRig rig;
    ASSERT_EQ(rig.link.ToggleLink(SerialRequest(row.path)).outcome, ToggleOutcome::Started);
    ASSERT_TRUE(WaitFor([&] { return !rig.sink.Messages().empty(); }));
    EXPECT_TRUE(rig.WaitClosedAfterFailure());
    const std::vector<RecordingSink::Message> expected{{WindowMessage::StatusText, row.text}};
    EXPECT_EQ(rig.sink.Messages(), expected) << row.path;
  }
  EXPECT_EQ(SerialPort().OpenSerial("", 115200), SerialOpenError::NoPort);
  // A speed the device cannot take is a refused setting, and nothing stays open.
  SerialPort odd;
  PtyMaster other;
  EXPECT_EQ(odd.OpenSerial(other.slave(), 12345), SerialOpenError::SettingsRefused);
  EXPECT_FALSE(odd.IsOpen());
}

TEST(SerialLink, ALostDeviceIsReportedReopenedAndDataFlowsAgain) {
  TempDir dir;
  const std::string link = (dir / "device").string();
  auto device = std::make_unique<PtyMaster>();
  ASSERT_TRUE(device->ok());
  std::filesystem::create_symlink(device->slave(), link);

  LinkRig rig;
  const LinkState& s = rig.link.State();
  ASSERT_EQ(rig.link.Open(SerialRequest(link)).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  ASSERT_TRUE(device->Write(kFrameA) && device->Write(kFrameA));
  ASSERT_TRUE(WaitFor([&] { return rig.Decoded() == 2; }));

  // Unplugged: the link stays open and says so.
  device->Close();
  ASSERT_TRUE(WaitFor([&] { return s.DeviceLost.load() == 1; }));
  // The flag is raised first (sampling stops at once); the text follows.
  ASSERT_TRUE(WaitFor([&] { return HasStatus(rig.sink, "Serial device lost: " + link); }));
  EXPECT_EQ(rig.link.Phase(), LinkPhase::Open);
  EXPECT_EQ(s.ReceiveRunning.load(), 1);
  EXPECT_FALSE(rig.link.SendDeviceCommand(DeviceCommand::WavelengthMode).sentToPort);

  // Plugged in again (a new terminal under the same name): back without a click.
  device = std::make_unique<PtyMaster>();
  ASSERT_TRUE(device->ok());
  std::filesystem::remove(link);
  std::filesystem::create_symlink(device->slave(), link);
  ASSERT_TRUE(WaitFor([&] { return s.DeviceLost.load() == 0; }));
  EXPECT_TRUE(WaitFor([&] { return HasStatus(rig.sink, "Serial device back: " + link); }));
  EXPECT_EQ(s.DeviceLostCount.load(), 1u);
  EXPECT_EQ(s.DeviceBackCount.load(), 1u);

  ASSERT_TRUE(device->Write(kFrameB) && device->Write(kFrameB));
  ASSERT_TRUE(WaitFor([&] { return rig.Decoded() == 4; }));
  EXPECT_EQ(rig.tables->sensors.LastWavelength[SensorIndex(1, 0)].load(), 1510320.0f);
  EXPECT_TRUE(rig.link.SendDeviceCommand(DeviceCommand::WavelengthMode).sentToPort);
  EXPECT_EQ(device->Read(6), "*chw!;");

  // Closing while the device is gone ends the reconnection at once.
  device->Close();
  ASSERT_TRUE(WaitFor([&] { return s.DeviceLost.load() == 1; }));
  EXPECT_EQ(rig.link.Close(), ToggleOutcome::Closed);
  EXPECT_EQ(rig.link.Phase(), LinkPhase::Closed);
}

}  // namespace
}  // namespace fbg::test
