// End to end: the device simulator sends v1.1 wavelength frames over UDP on
// the loopback interface, the dialog opens its link and shows the readings.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/free_udp_port.h"
#include "tests/ui/dialog_fixture.h"
#include "tools/fbg_sim/simulator.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

using namespace ui::ids;

constexpr int kSimChannels = 2;
constexpr int kSimSensors = 3;
constexpr uint64_t kSimFrames = 300;
constexpr double kSimRateHz = 200.0;

TEST_F(DialogTest, SimulatedDeviceReadingsReachTheListAndTheCounters) {
  StartDialog();
  Click(kUdpRadio);
  const auto port = static_cast<uint16_t>(FreeUdpPort());
  Control<QLineEdit>(kReceivePort)->setText(QString::number(port));
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Open; }));

  sim::SimOptions options;
  options.channels = kSimChannels;
  options.sensorsPerChannel.assign(kSimChannels, kSimSensors);
  options.udp = true;
  options.udpPort = port;
  options.frames = kSimFrames;
  options.rateHz = kSimRateHz;
  options.quiet = true;
  int simResult = -1;
  std::thread simulator([&] { simResult = sim::RunSimulator(options); });

  auto* list = Control<ui::ReadingsList>(kReadingsList);
  // Compact layout: row = sensor, column = channel + 1.
  const bool shown = WaitFor(
      [&] {
        return !list->CellText(kSimSensors - 1, kSimChannels).isEmpty() &&
               Text(kReceiveCounter).toInt() > 10;
      },
      10000);
  simulator.join();
  ASSERT_EQ(simResult, 0);
  ASSERT_TRUE(shown);
  const float first = list->CellText(0, 1).toFloat();
  EXPECT_GT(first, 1510000.0f);
  EXPECT_LT(first, 1575280.0f);
  EXPECT_EQ(dialog->DataStale().load(), 0);
  EXPECT_EQ(Text(kSourceAddress), "127.0.0.1");
  EXPECT_EQ(Text(kProtocol), "v1.1");
  EXPECT_TRUE(prompts.messages.isEmpty());

  // Without data the recording watchdog reports stale data after ~20 passes.
  EXPECT_TRUE(WaitFor([&] { return dialog->DataStale().load() == 1; }, 5000));
  Click(kOpenClose);
  EXPECT_EQ(dialog->Link().Phase(), LinkPhase::Closed);
}

// "逐帧记录": the window's recorder writes one row per decoded frame.
TEST_F(DialogTest, EveryFrameRecordingWritesARowPerDecodedFrame) {
  StartDialog();
  Click(kUdpRadio);
  const auto port = static_cast<uint16_t>(FreeUdpPort());
  Control<QLineEdit>(kReceivePort)->setText(QString::number(port));
  const auto file = dir / "frames.csv";
  Control<QLineEdit>(kSaveFolder)->setText(QString::fromStdString(file.string()));
  dialog->findChild<QCheckBox*>(QStringLiteral("everyFrame"))->click();
  Click(kSaveData);
  ASSERT_TRUE(Checked(kSaveData)) << prompts.messages.join(" ").toStdString();
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Open; }));

  sim::SimOptions options;
  options.channels = kSimChannels;
  options.sensorsPerChannel.assign(kSimChannels, kSimSensors);
  options.udp = true;
  options.udpPort = port;
  options.frames = kSimFrames;
  options.rateHz = 1000.0;
  options.quiet = true;
  ASSERT_EQ(sim::RunSimulator(options), 0);
  // The last frame waits for a start marker that never comes.
  EXPECT_TRUE(WaitFor([&] { return tables->counters.FramesDecoded.load() >= kSimFrames - 1; }));
  Click(kOpenClose);  // the worker is joined: no frame after this
  Click(kSaveData);
  const uint64_t frames = tables->counters.FramesDecoded.load();
  ASSERT_TRUE(WaitFor([&] {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) == frames;
  }));
}

}  // namespace
}  // namespace fbg::test
