// The graph's data as CSV, read back and held against the history.

#include "ui/graph/view_csv.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include "core/physical_value.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/graph/graph_view.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

// The fixture starts the dialog and finds its GraphView. Give fills a sensor's history with a
// ramp, and Lines reads back whatever file prompts.saveAnswer names.
class ViewCsvTest : public DialogTest {
 protected:
  // ASSERT_NE returns from SetUp when no GraphView exists, and gtest then does not run the test
  // body.
  void SetUp() override {
    StartDialog();
    graph = dialog->findChild<ui::GraphView*>();
    ASSERT_NE(graph, nullptr);
  }
  // Sample i gets base + 0.25 * i: a base of 1550000.5 gives 1550000.5, 1550000.75, 1550001.0 and
  // so on.
  void Give(int c, int s, int samples, float base) {
    GiveHistory(c, s, samples, [base](int i) { return base + 0.25f * static_cast<float>(i); });
  }
  // Empty parts are dropped, so a trailing newline adds no row. A failed open is an EXPECT, so the
  // test goes on with no lines.
  QStringList Lines() {
    QFile file(prompts.saveAnswer);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  ui::GraphView* graph = nullptr;
};

TEST_F(ViewCsvTest, RowsAreTheHistoryOfEveryShownCurveWithADecimalPoint) {
  // A desktop with a decimal comma must not change the file.
  const QLocale before;
  // The default locale becomes German only around the save and is restored at once, so the written
  // numbers are checked under a comma locale.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Give(0, 0, 30, 1550000.5f);
  Give(0, 2, 12, 1540000.0f);
  Give(3, 1, 30, 1530000.0f);
  Click(ui::ids::kChannelBoxes[3]);  // channel 4 hidden: not in the file
  prompts.saveAnswer = QString::fromStdString((dir / "view.csv").string());
  emit graph->SaveDataRequested();
  QLocale::setDefault(before);
  ASSERT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();

  const QStringList lines = Lines();
  // The header plus 30 rows, the length of the longest shown curve; the 30 samples from channel 4
  // are not counted.
  ASSERT_EQ(lines.size(), 1 + 30);
  EXPECT_EQ(lines[0], "time,sample,CH1-S1,CH1-S3");
  for (int i = 0; i < 30; ++i) {
    const QStringList cells = lines[1 + i].split(',');
    ASSERT_EQ(cells.size(), 4) << i;
    EXPECT_EQ(cells[0], "") << i;  // filled directly: no receive times
    EXPECT_EQ(cells[1].toInt(), i);
    bool ok = false;
    EXPECT_EQ(cells[2].toFloat(&ok), tables->trend.Row(SensorIndex(0, 0)).At(i)) << i;
    EXPECT_TRUE(ok) << cells[2].toStdString();
    if (i < 12) {
      EXPECT_EQ(cells[3].toFloat(), tables->trend.Row(SensorIndex(0, 2)).At(i)) << i;
    } else {
      EXPECT_EQ(cells[3], "") << i;  // a shorter curve leaves its cells empty
    }
  }
  EXPECT_EQ(lines[3].split(',')[2], "1550001");
}

TEST_F(ViewCsvTest, AZoomedViewWritesItsStretchOfFramesWithTheirReceiveTimes) {
  // Frames as the receive worker stamps them, 10 ms apart: CH1-S1 in every
  // frame, CH2-S3 from the 100th on; each value names its frame.
  constexpr int kFrames = 400;
  constexpr int kLate = 100;
  // The start time is whole seconds scaled to nanoseconds; kFrameNs is 10 ms in nanoseconds.
  constexpr int64_t kT0 = 1767225600LL * 1000000000LL;
  constexpr int64_t kFrameNs = 10000000;
  const int a = SensorIndex(0, 0);
  const int b = SensorIndex(1, 2);
  uint64_t first = 0;
  for (int f = 0; f < kFrames; ++f) {
    // Each frame is stamped with its receive time, and its number is read back; the first number
    // is kept so the zoomed X range can be set relative to it.
    tables->frameTimes.BeginFrame(kT0 + f * kFrameNs);
    const uint64_t frame = tables->frameTimes.CurrentFrame();
    if (f == 0) first = frame;
    for (int k : {a, b}) {
      if (k == b && f < kLate) continue;
      float step = 0;
      // Sensor k's value in frame f is 1000 * (k + 1) + f, so each cell can be checked against the
      // frame it belongs to.
      tables->trend.NoteFrame(k, frame);
      tables->trend.Append(k, 1000.0f * static_cast<float>(k + 1) + static_cast<float>(f),
                           tables->TrendRowLengthNow(), &step);
    }
  }
  // Both sensors and their channels are marked present, as the receive worker would mark them, so
  // the view includes their curves.
  for (int k : {a, b}) tables->sensors.SensorPresent[k] = 1;
  tables->ChannelPresent[0] = 1;
  tables->ChannelPresent[1] = 1;

  ui::DisplayOptions options;
  options.View.zoomed = true;
  // Frames 50.5 .. 150.2 after the first: whole frames 51 .. 150, both
  // sensors' where they have one. Values outside the Y range are written too.
  options.View.xFirst = static_cast<double>(first) + 50.5;
  options.View.xLast = static_cast<double>(first) + 150.2;
  options.View.yMin = 0.0f;
  options.View.yMax = 1.0f;
  const QString path = QString::fromStdString((dir / "zoomed.csv").string());
  QString error;
  ASSERT_TRUE(ui::WriteViewCsv(path, *tables, options, &error)) << error.toStdString();
  prompts.saveAnswer = path;
  const QStringList lines = Lines();
  // The header plus one row for each whole frame from 51 to 150.
  ASSERT_EQ(lines.size(), 1 + 100);
  EXPECT_EQ(lines[0], "time,sample,CH1-S1,CH2-S3");
  for (int k = 0; k < 100; ++k) {
    const int f = 51 + k;
    const QStringList cells = lines[1 + k].split(',');
    ASSERT_EQ(cells.size(), 4) << f;
    // Frame f was stamped at kT0 + f * 10 ms: for f = 51, that is kT0 plus 510 ms, shown in ISO
    // form with milliseconds.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch((kT0 + f * kFrameNs) / 1000000);
    EXPECT_EQ(cells[0], at.toString(Qt::ISODateWithMs)) << f;
    // The sample column holds the absolute frame number first + f, not the row's index.
    EXPECT_EQ(cells[1].toLongLong(), static_cast<qlonglong>(first) + f);
    EXPECT_EQ(cells[2].toFloat(), 1000.0f * static_cast<float>(a + 1) + static_cast<float>(f));
    // CH2-S3 starts at frame 100, so for frames 51 to 99 its cell is empty.
    if (f < kLate) {
      EXPECT_EQ(cells[3], "") << f;
    } else {
      EXPECT_EQ(cells[3].toFloat(), 1000.0f * static_cast<float>(b + 1) + static_cast<float>(f))
          << f;
    }
  }
}

TEST_F(ViewCsvTest, SingleSensorGivesOneColumnAndAnUnwritablePlaceIsReported) {
  Give(1, 4, 5, 1560000.0f);
  ui::DisplayOptions options;
  options.SingleSensorMode = true;
  options.SelectedChannel = 1;
  options.SelectedSensor = 4;
  const std::vector<ui::ViewCurve> curves = ui::ViewCurves(*tables, options);
  // In single sensor mode only the selected sensor is a curve: channel 1, sensor 4.
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].channel, 1);
  EXPECT_EQ(curves[0].sensor, 4);

  // The folder does not exist, so the save fails with exactly one message, and that message names
  // the path.
  prompts.saveAnswer = QString::fromStdString((dir / "no-such-folder" / "view.csv").string());
  emit graph->SaveDataRequested();
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].contains(prompts.saveAnswer));
}

}  // namespace
}  // namespace fbg::test
