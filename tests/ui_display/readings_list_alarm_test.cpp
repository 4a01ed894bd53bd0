// The readings list colours the cells of a sensor with a raised level:
// yellow for a warning, red for an alarm, the text readable on both.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <map>

#include "tests/ui_display/display_fixture.h"
#include "ui/list/cell_alarm.h"
#include "ui/list/readings_layout.h"
#include "ui/list/readings_list.h"

namespace fbg::ui::test {
namespace {

// WCAG contrast ratio of two opaque colours.
double Contrast(QRgb a, QRgb b) {
  const auto luminance = [](QRgb c) {
    const auto lin = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(CellAlarmTest, TextStaysReadableOnBothColours) {
  EXPECT_GE(Contrast(kWarningText, kWarningBackground), 4.5);
  EXPECT_GE(Contrast(kAlarmText, kAlarmBackground), 4.5);
}

class ReadingsListAlarmTest : public DisplayTest {};

TEST_F(ReadingsListAlarmTest, CellsOfRaisedSensorsAreYellowOrRed) {
  T().modes.TrendDivisor.store(16);
  // Channel 1 sensors 1..3 and channel 2 sensor 1; 1.2 warns, 2.1 alarms.
  const std::map<int, int> severity = {{SensorIndex(0, 1), 1}, {SensorIndex(1, 0), 2}};
  for (const auto& [c, s] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 0}}) {
    AddSensor(c, s, {1520000.0f + 1000.0f * s});
  }
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "full");
    ReadingsList list;
    list.resize(900, 300);
    list.RebuildLayout(compact);
    list.SetSensorSeverity([&](int slot) {
      const auto it = severity.find(slot);
      return it == severity.end() ? 0 : it->second;
    });
    list.show();
    list.ListPass(T(), O());
    QApplication::processEvents();
    const QImage shot = list.viewport()->grab().toImage();
    // A point of the cell's background, clear of its centred text.
    const auto background = [&](int row, int column) {
      const QRect r = list.visualRect(list.model()->index(row, column));
      return shot.pixel(r.left() + 2, r.top() + 2) | 0xFF000000u;
    };
    // (row, column) of each sensor's wavelength cell.
    const auto cell = [&](int c, int s, int fullRow) {
      return compact ? std::pair{s, 1 + c} : std::pair{fullRow, static_cast<int>(kColWavelength)};
    };
    const auto [r0, c0] = cell(0, 0, 0);
    const auto [r1, c1] = cell(0, 1, 1);
    const auto [r3, c3] = cell(1, 0, 3);
    EXPECT_NE(background(r0, c0), kWarningBackground);
    EXPECT_NE(background(r0, c0), kAlarmBackground);
    EXPECT_EQ(background(r1, c1), kWarningBackground);
    EXPECT_EQ(background(r3, c3), kAlarmBackground);
    if (!compact) {
      // The whole row of the full layout carries it.
      EXPECT_EQ(background(1, kColValue), kWarningBackground);
      EXPECT_EQ(background(3, kColSensor), kAlarmBackground);
      EXPECT_EQ(list.SlotOfCell(3, kColValue), SensorIndex(1, 0));
      EXPECT_EQ(list.SlotOfCell(4, kColValue), -1);  // no sensor in that row
    } else {
      EXPECT_EQ(list.SlotOfCell(0, 0), -1);  // the number column
    }
    // The text on the red cell is drawn in white.
    const QRect red = list.visualRect(list.model()->index(r3, c3));
    bool white = false;
    for (int x = red.left(); x < red.right(); ++x) {
      white = white || (shot.pixel(x, red.center().y()) | 0xFF000000u) == kAlarmText;
    }
    EXPECT_TRUE(white);
  }
}

}  // namespace
}  // namespace fbg::ui::test
