// The graph's data as CSV, read back and held against the history.

#include <QFile>
#include <QLocale>
#include <QStringList>

#include "core/physical_value.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/graph/graph_view.h"
#include "ui/graph/view_csv.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

class ViewCsvTest : public DialogTest {
 protected:
  void SetUp() override {
    StartDialog();
    graph = dialog->findChild<ui::GraphView*>();
    ASSERT_NE(graph, nullptr);
  }
  void Give(int c, int s, int samples, float base) {
    const int k = SensorIndex(c, s);
    for (int i = 0; i < samples; ++i) {
      float step = 0;
      tables->trend.Append(k, base + 0.25f * static_cast<float>(i), tables->TrendRowLengthNow(), &step);
    }
    tables->sensors.SensorPresent[k] = 1;
    tables->ChannelPresent[c] = 1;
  }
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
  ASSERT_EQ(lines.size(), 1 + 30);
  EXPECT_EQ(lines[0], "sample,CH1-S1,CH1-S3");
  for (int i = 0; i < 30; ++i) {
    const QStringList cells = lines[1 + i].split(',');
    ASSERT_EQ(cells.size(), 3) << i;
    EXPECT_EQ(cells[0].toInt(), i);
    bool ok = false;
    EXPECT_EQ(cells[1].toFloat(&ok), tables->trend.Row(SensorIndex(0, 0)).At(i)) << i;
    EXPECT_TRUE(ok) << cells[1].toStdString();
    if (i < 12) {
      EXPECT_EQ(cells[2].toFloat(), tables->trend.Row(SensorIndex(0, 2)).At(i)) << i;
    } else {
      EXPECT_EQ(cells[2], "") << i;  // a shorter curve leaves its cells empty
    }
  }
  EXPECT_EQ(lines[3].split(',')[1], "1550001");
}

TEST_F(ViewCsvTest, SingleSensorGivesOneColumnAndAnUnwritablePlaceIsReported) {
  Give(1, 4, 5, 1560000.0f);
  ui::DisplayOptions options;
  options.SingleSensorMode = true;
  options.SelectedChannel = 1;
  options.SelectedSensor = 4;
  const std::vector<ui::ViewCurve> curves = ui::ViewCurves(*tables, options);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].channel, 1);
  EXPECT_EQ(curves[0].sensor, 4);

  prompts.saveAnswer = QString::fromStdString((dir / "no-such-folder" / "view.csv").string());
  emit graph->SaveDataRequested();
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].contains(prompts.saveAnswer));
}

}  // namespace
}  // namespace fbg::test
