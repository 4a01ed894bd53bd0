// The graph's pointer and time axis in the real window: a legend click hides
// a curve from the picture and from the view's CSV and a second one brings it
// back; "时间坐标" is saved with the display options and read back.

#include <QFile>
#include <QTest>

#include "tests/support/image_pixels.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/graph/graph_view.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

class GraphReadoutWindowTest : public DialogTest {
 protected:
  void Give(int c, int s, float value) {
    GiveHistory(c, s, 3000, [value](int) { return value; });
  }
  static int Blue(const QImage& image) { return PixelsOf(image, 0x0000ff); }
  QString CsvHeader() {
    prompts.saveAnswer = QString::fromStdString((dir / "view.csv").string());
    emit graph->SaveDataRequested();
    QFile file(prompts.saveAnswer);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromLatin1(file.readLine()).trimmed();
  }

  ui::GraphView* graph = nullptr;
};

TEST_F(GraphReadoutWindowTest, LegendClickHidesACurveFromPictureAndDataAndASecondBringsItBack) {
  StartDialog();
  graph = dialog->findChild<ui::GraphView*>();
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  Give(0, 0, 1530000.0f);
  Give(1, 4, 1545000.0f);
  dialog->Link().State().DataArrived = 1;
  dialog->RefreshPass();
  ASSERT_GT(Blue(graph->LastImage()), 50);
  ASSERT_EQ(graph->LastLayout().legend.size(), 2u);
  const ui::LegendHit hit = graph->LastLayout().legend[1];
  EXPECT_EQ(CsvHeader(), "time,sample,CH1-S1,CH2-S5");

  // Drawn at once, without waiting for a refresh pass.
  QTest::mouseClick(graph, Qt::LeftButton, Qt::NoModifier, hit.rect.center());
  EXPECT_TRUE(dialog->Options().CurveHidden[SensorIndex(1, 4)]);
  EXPECT_EQ(Blue(graph->LastImage()), 0);
  EXPECT_EQ(CsvHeader(), "time,sample,CH1-S1");

  QTest::mouseClick(graph, Qt::LeftButton, Qt::NoModifier, hit.rect.center());
  EXPECT_FALSE(dialog->Options().CurveHidden[SensorIndex(1, 4)]);
  EXPECT_GT(Blue(graph->LastImage()), 50);
  EXPECT_EQ(CsvHeader(), "time,sample,CH1-S1,CH2-S5");
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
}

TEST_F(GraphReadoutWindowTest, TimeAxisChoiceIsSavedAndReadBack) {
  const struct Case {
    const char* stored;  // config.ini's line; "" none
    int chosen;          // index chosen before closing; -1 none
    const char* saved;   // XAXIS after closing; nullptr: no such key
    int shownAtStart;
  } cases[] = {
      {"", -1, nullptr, 0},       // an old file stays as it was
      {"", 2, "2", 0},            // clock time
      {"XAXIS=1\n", -1, "1", 1},  // seconds before the newest
      {"XAXIS=1\n", 0, "0", 1},   // back to samples: the key follows
      {"XAXIS=7\n", -1, "0", 0},  // a value no item names reads as samples
  };
  for (const Case& c : cases) {
    std::filesystem::remove(ConfigFile());
    WriteConfig(c.stored);
    StartDialog();
    auto* box = Control<QComboBox>(ui::ids::kXAxis);
    EXPECT_EQ(box->currentIndex(), c.shownAtStart) << c.stored;
    EXPECT_EQ(static_cast<int>(dialog->Options().XAxis), c.shownAtStart) << c.stored;
    if (c.chosen >= 0) {
      Choose(ui::ids::kXAxis, c.chosen);
      EXPECT_EQ(static_cast<int>(dialog->Options().XAxis), c.chosen);
    }
    CloseWithCloseBox();
    const auto keys = ConfigKeys();
    if (c.saved == nullptr) {
      EXPECT_EQ(keys.count("XAXIS"), 0u) << c.stored;
    } else {
      EXPECT_EQ(keys.at("XAXIS"), c.saved) << c.stored << " " << c.chosen;
    }
  }
  // Read back by the next start.
  std::filesystem::remove(ConfigFile());
  WriteConfig("");
  StartDialog();
  Choose(ui::ids::kXAxis, 2);
  CloseWithCloseBox();
  StartDialog();
  EXPECT_EQ(Control<QComboBox>(ui::ids::kXAxis)->currentIndex(), 2);
  EXPECT_EQ(dialog->Options().XAxis, ui::XAxisKind::kClockTime);
}

}  // namespace
}  // namespace fbg::test
