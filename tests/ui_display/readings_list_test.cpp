#include "ui/list/readings_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QWindow>

#include "tests/ui_display/display_fixture.h"
#include "ui/list/readings_layout.h"

namespace fbg::ui::test {
namespace {

class ReadingsListTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    T().modes.TrendDivisor.store(16);
  }
  // A sensor with extremes and steps, as peak assignment leaves them.
  void Reading(int c, int s, float wl, float value) {
    AddSensor(c, s, {wl});
    const int i = SensorIndex(c, s);
    auto& st = T().sensors;
    st.SensorValue[i].store(value);
    st.MinWavelengthSeen[i].store(wl - 10.75f);
    st.MaxWavelengthSeen[i].store(wl + 20.5f);
    st.MinValueSeen[i].store(value - 1);
    st.MaxValueSeen[i].store(value + 2.25f);
    st.WavelengthStep[i].store(-3.9f);
    st.ValueStep[i].store(0.13f);
    st.MinWL[i].store(wl - 1000.7f);
    st.MaxWL[i].store(wl + 1000.25f);
  }
  QStringList Row(int r) {
    QStringList out;
    for (int c = 0; c < list_.ColumnCount(); ++c) out << list_.CellText(r, c);
    return out;
  }
  ListPassReport Pass() { return list_.ListPass(T(), O()); }

  ReadingsList list_;
};

TEST_F(ReadingsListTest, Layouts) {
  list_.RebuildLayout(false);
  EXPECT_FALSE(list_.IsCompact());
  ASSERT_EQ(list_.ColumnCount(), 15);
  EXPECT_EQ(list_.RowCount(), 960);
  EXPECT_EQ(list_.model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("编号"));
  EXPECT_EQ(list_.model()->headerData(14, Qt::Horizontal).toString(),
            QString::fromUtf8("最大波长范围"));
  EXPECT_EQ(list_.columnWidth(3), 40);
  EXPECT_EQ(list_.columnWidth(12), 100);
  EXPECT_EQ(list_.CellText(0, 0), "1");
  EXPECT_EQ(list_.CellText(959, 0), "960");
  EXPECT_EQ(list_.model()->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

  list_.RebuildLayout(true);
  EXPECT_TRUE(list_.IsCompact());
  ASSERT_EQ(list_.ColumnCount(), 33);
  EXPECT_EQ(list_.RowCount(), 30);
  EXPECT_EQ(list_.model()->headerData(0, Qt::Horizontal).toString(), "NO");
  EXPECT_EQ(list_.model()->headerData(1, Qt::Horizontal).toString(), "CH01");
  EXPECT_EQ(list_.model()->headerData(32, Qt::Horizontal).toString(), "CH32");
  EXPECT_EQ(list_.columnWidth(0), 30);
  // At least the layout's width, and wide enough for a whole wavelength cell.
  EXPECT_GE(list_.columnWidth(32), 75);
  EXPECT_GT(list_.columnWidth(32), list_.fontMetrics().horizontalAdvance("1550012.25"));
  EXPECT_EQ(list_.CellText(0, 0), "01");
  EXPECT_EQ(list_.CellText(29, 0), "30");
}

TEST_F(ReadingsListTest, RowOperations) {
  struct Case {
    bool compact;
    int rowsAfterSingle, rowsAfterMulti;
    const char* firstNumber;
  } cases[] = {{false, 1, 960, "1"}, {true, 1, 30, "01"}};
  for (const Case& c : cases) {
    list_.RebuildLayout(c.compact);
    list_.SingleSensorRows(true);
    EXPECT_EQ(list_.RowCount(), c.rowsAfterSingle);
    EXPECT_EQ(list_.CellText(0, 0), "1");
    // A table reset ignores single-sensor mode; so does a rebuild.
    list_.TableResetRows();
    EXPECT_EQ(list_.RowCount(), c.rowsAfterMulti);
    list_.SingleSensorRows(true);
    list_.RebuildLayout(c.compact);
    EXPECT_EQ(list_.RowCount(), c.rowsAfterMulti);
    list_.SingleSensorRows(false);
    EXPECT_EQ(list_.RowCount(), c.rowsAfterMulti);
    EXPECT_EQ(list_.CellText(0, 0), c.firstNumber);
    // Re-creating rows keeps the column widths of the layout.
    if (c.compact) {
      EXPECT_EQ(list_.columnWidth(1), list_.columnWidth(32));
      EXPECT_GE(list_.columnWidth(1), 75);
    } else {
      EXPECT_EQ(list_.columnWidth(1), 80);
    }
  }
}

TEST_F(ReadingsListTest, FullMultiSensorRowsAndFormats) {
  list_.RebuildLayout(false);
  Reading(0, 2, 1550123.456f, 12.345f);
  Reading(3, 0, 1530000.0f, -0.004f);
  Pass();
  EXPECT_EQ(Row(0), QStringList({"1", "1550123.50", "12.35", "1", "3", "1550112", "1550144", "31",
                                 "11.35", "14.60", "3.25", "-3", "0.13", "1549122", "1551123.75"}));
  // Channel then sensor: channel 4 comes second. -0.004 rounds to "-0.00".
  EXPECT_EQ(Row(1)[2], "-0.00");
  EXPECT_EQ(Row(1)[3], "4");
  EXPECT_EQ(Row(1)[4], "1");
  EXPECT_EQ(O().GraphXSpan, 0);
}

TEST_F(ReadingsListTest, ZeroesShowAsEmptyDecimalsAndIntegerZero) {
  list_.RebuildLayout(false);
  AddSensor(0, 0, {0.0f});
  Pass();
  const QStringList row = Row(0);
  EXPECT_EQ(row[kColWavelength], "");
  EXPECT_EQ(row[kColValue], "");
  EXPECT_EQ(row[kColMinWavelength], "0");
  EXPECT_EQ(row[kColMinValue], "");
  EXPECT_EQ(row[kColMinWindow], "0");
  EXPECT_EQ(row[kColMaxWindow], "");
}

TEST_F(ReadingsListTest, HidingAChannelMovesLaterSensorsUpAndLeavesStaleRows) {
  list_.RebuildLayout(false);
  Reading(0, 0, 1510000, 1);
  Reading(1, 0, 1520000, 2);
  Reading(2, 0, 1530000, 3);
  Pass();
  EXPECT_EQ(list_.CellText(2, kColWavelength), "1530000.00");
  O().ChannelShown[1] = 0;
  Pass();
  EXPECT_EQ(list_.CellText(1, kColWavelength), "1530000.00");
  EXPECT_EQ(list_.CellText(1, kColChannel), "3");
  EXPECT_EQ(list_.CellText(2, kColWavelength), "1530000.00");  // stale until rows are re-created
  list_.TableResetRows();
  EXPECT_EQ(list_.CellText(2, kColWavelength), "");
}

TEST_F(ReadingsListTest, OnlyChangedCellsAreRewritten) {
  list_.RebuildLayout(false);
  Reading(0, 0, 1510000, 5);
  EXPECT_EQ(Pass().cellsWritten, 14);
  EXPECT_EQ(Pass().cellsWritten, 0);
  T().sensors.SensorValue[0].store(5.004f);  // same text "5.00"
  EXPECT_EQ(Pass().cellsWritten, 0);
  T().sensors.SensorValue[0].store(5.5f);
  EXPECT_EQ(Pass().cellsWritten, 1);

  EXPECT_FALSE(list_.SetCellIfChanged(0, kColValue, 5.5f, CellFormat::kDecimal));
  EXPECT_TRUE(list_.SetCellIfChanged(0, kColValue, 2.0f, CellFormat::kDecimal));
  EXPECT_EQ(list_.CellText(0, kColValue), "2.00");
  EXPECT_TRUE(list_.SetCellIfChanged(0, kColMinWavelength, -7.9f, CellFormat::kInteger));
  EXPECT_EQ(list_.CellText(0, kColMinWavelength), "-7");
  EXPECT_FALSE(list_.SetCellIfChanged(5000, 1, 1.0f, CellFormat::kDecimal));  // no such row

  list_.RebuildLayout(true);
  EXPECT_FALSE(list_.SetCellIfChanged(0, 1, 3.0f, CellFormat::kDecimal));  // compact: ignored
  EXPECT_EQ(list_.CellText(0, 1), "");
}

TEST_F(ReadingsListTest, CompactGridMultiAndSingleSensor) {
  list_.RebuildLayout(true);
  Reading(0, 0, 1510000.25f, 1);
  Reading(31, 29, 1599999.125f, 2);
  Reading(4, 2, 0.0f, 0);
  Pass();
  EXPECT_EQ(list_.CellText(0, 1), "1510000.25");
  EXPECT_EQ(list_.CellText(29, 32), "1599999.12");
  EXPECT_EQ(list_.CellText(2, 5), "");

  // A hidden channel's column keeps its last text.
  O().ChannelShown[0] = 0;
  AddSensor(0, 0, {1511111.0f});
  Pass();
  EXPECT_EQ(list_.CellText(0, 1), "1510000.25");

  // Single sensor: one decimal, in the sensor's own row when it exists.
  O().SingleSensorMode = true;
  O().SelectedChannel = 31;
  O().SelectedSensor = 29;
  Pass();
  EXPECT_EQ(list_.CellText(29, 32), "1599999.1");
  list_.SingleSensorRows(true);
  AddSensor(31, 29, {1577777.0f});
  Pass();  // row 29 does not exist any more: nothing shown, nothing breaks
  EXPECT_EQ(list_.RowCount(), 1);
  EXPECT_EQ(list_.CellText(0, 32), "");
  O().SelectedChannel = 0;
  O().SelectedSensor = 0;
  Pass();
  EXPECT_EQ(list_.CellText(0, 1), "1511111.0");
}

TEST_F(ReadingsListTest, FullSingleSensorRowLeavesTheWindowColumns) {
  list_.RebuildLayout(false);
  list_.SingleSensorRows(true);
  Reading(7, 12, 1540000, 5);
  O().SingleSensorMode = true;
  O().SelectedChannel = 7;
  O().SelectedSensor = 12;
  O().GraphXSpan = 1234;
  Pass();
  const QStringList row = Row(0);
  EXPECT_EQ(row[kColWavelength], "1540000.00");
  EXPECT_EQ(row[kColValue], "5.00");
  EXPECT_EQ(row[kColChannel], "8");
  EXPECT_EQ(row[kColSensor], "13");
  EXPECT_EQ(row[kColValueStep], "0.13");
  EXPECT_EQ(row[kColMinWindow], "");
  EXPECT_EQ(row[kColMaxWindow], "");
  EXPECT_EQ(O().GraphXSpan, 1234);  // only the multi-sensor pass resets it

  // Out-of-range choices are clamped, never read outside the tables.
  O().SelectedChannel = 40;
  O().SelectedSensor = -3;
  Pass();
}

TEST_F(ReadingsListTest, StatusFieldAndSpectrumMode) {
  list_.RebuildLayout(false);
  ListPassReport r = Pass();
  EXPECT_TRUE(r.statusChanged);
  EXPECT_EQ(r.statusText, "00");
  EXPECT_FALSE(Pass().statusChanged);
  O().StatusCode = 0xab;
  r = Pass();
  EXPECT_TRUE(r.statusChanged);
  EXPECT_EQ(r.statusText, "AB");

  T().modes.DeviceMode.store(kSpectrumMode);
  Reading(0, 0, 1510000, 1);
  EXPECT_EQ(Pass().cellsWritten, 0);
  EXPECT_EQ(list_.CellText(0, kColWavelength), "");
}

TEST_F(ReadingsListTest, ForcedRepaintAndPaintingWork) {
  list_.RebuildLayout(false);
  Reading(0, 0, 1510000, 1);
  Pass();
  list_.resize(600, 200);
  list_.show();
  list_.ForceRepaint();
  const QImage shot = list_.grab().toImage();
  EXPECT_FALSE(shot.isNull());
}

// What the list shows on screen (the window's pixels as last painted, not a
// fresh rendering), after the event loop ran its pending repaints.
QImage Shown(ReadingsList& list) {
  QApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(list.winId()).toImage();
}

// Passes that rewrite a few cells repaint only those; what is on screen then
// equals a list that painted the same texts in one go, and a cell's text is
// shaped once, when it changes.
TEST_F(ReadingsListTest, PartialRepaintsShowTheSameTextsAsAWholePaint) {
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "full");
    DisplayTest::SetUp();
    T().modes.TrendDivisor.store(16);
    ReadingsList list;
    list.resize(700, 220);
    list.RebuildLayout(compact);
    list.show();
    for (int s = 0; s < 8; ++s)
      Reading(s % 2, s / 2, 1510000.0f + 1000.0f * s, static_cast<float>(s));
    list.ListPass(T(), O());
    Shown(list);
    const int64_t shapedBefore = list.CellsShaped();
    EXPECT_GT(shapedBefore, 0);

    // New readings for two sensors, a value that keeps its text for a third.
    float step = 0;
    T().trend.Append(SensorIndex(0, 1), 1512345.5f, T().TrendRowLengthNow(), &step);
    T().sensors.SensorValue[SensorIndex(1, 2)].store(-12.5f);
    T().sensors.SensorValue[SensorIndex(0, 3)].store(6.001f);
    const ListPassReport report = list.ListPass(T(), O());
    EXPECT_EQ(report.cellsWritten, compact ? 1 : 2);
    const QImage partial = Shown(list);
    EXPECT_LE(list.CellsShaped() - shapedBefore, report.cellsWritten);

    list.ForceRepaint();
    const QImage whole = Shown(list);
    EXPECT_LE(list.CellsShaped() - shapedBefore, report.cellsWritten);  // nothing shaped again
    EXPECT_TRUE(partial == whole);
    // A list of its own, shaping every text anew, in the same state (the
    // active window, its current cell marked).
    list.hide();
    ReadingsList fresh;
    fresh.resize(700, 220);
    fresh.RebuildLayout(compact);
    fresh.show();
    fresh.ListPass(T(), O());
    const QImage reference = Shown(fresh);
    ASSERT_EQ(partial.size(), reference.size());
    EXPECT_TRUE(partial == reference);
    EXPECT_EQ(list.CellText(1, compact ? 1 : kColWavelength), "1512345.50");
  }
}

// A repaint lays no text out again, and a value that comes back to a text
// shown lately is drawn from the text laid out then: the list looks the same
// as when that text was new.
TEST_F(ReadingsListTest, TextsShownLatelyAreNotLaidOutAgain) {
  ReadingsList list;
  list.resize(700, 220);
  list.RebuildLayout(false);
  list.show();
  for (int s = 0; s < 4; ++s) Reading(0, s, 1510000.0f + 1000.0f * s, 1.5f * static_cast<float>(s));
  list.ListPass(T(), O());
  const QImage first = Shown(list);
  const int64_t laidOut = list.TextsLaidOut();
  EXPECT_GT(laidOut, 0);
  list.ForceRepaint();
  EXPECT_TRUE(Shown(list) == first);
  EXPECT_EQ(list.TextsLaidOut(), laidOut);

  const int slot = SensorIndex(0, 2);
  T().sensors.SensorValue[slot].store(-7.25f);
  EXPECT_EQ(list.ListPass(T(), O()).cellsWritten, 1);
  EXPECT_FALSE(Shown(list) == first);
  EXPECT_EQ(list.TextsLaidOut(), laidOut + 1);
  T().sensors.SensorValue[slot].store(3.0f);
  EXPECT_EQ(list.ListPass(T(), O()).cellsWritten, 1);
  EXPECT_TRUE(Shown(list) == first);
  EXPECT_EQ(list.TextsLaidOut(), laidOut + 1);
}

}  // namespace
}  // namespace fbg::ui::test
