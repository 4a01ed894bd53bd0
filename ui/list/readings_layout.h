/*
 * Constants shared by the readings list: column and row counts, pixel widths, the full layout's
 * column indices and its titles. ReadingsList::RebuildLayout reads these titles and widths to
 * build either layout, and TableResetRows picks the row count that goes with it.
 */
#pragma once
// The two column layouts of the readings list: titles, widths and row counts.

#include <QtGlobal>
#include <array>

#include "core/limits.h"

namespace fbg::ui {

// kFullColumns is sized by this count, and RebuildLayout sets one width for each index below it.
inline constexpr int kFullColumnCount = 15;
inline constexpr int kCompactColumnCount = 1 + kChannelCount;  // "NO" + CH01..CH32
inline constexpr int kFullRowCount = kSensorSlotCount;         // one row per sensor
inline constexpr int kCompactRowCount = kSensorsPerChannel;    // one row per sensor position
inline constexpr int kSingleSensorRowCount = 1;

// Fixed width of the number column; the channel width below is only a floor, which RebuildLayout
// raises to fit a wavelength in the system font.
inline constexpr int kCompactNumberColumnWidth = 30;
inline constexpr int kCompactChannelColumnWidth = 75;
inline constexpr int kCellPaddingPixels = 12;  // the cell's margins and grid line

// Columns of the full layout.
enum FullColumn : int {
  // Each value is both the column's position in the model and its index in kFullColumns.
  kColNumber = 0,
  kColWavelength = 1,
  kColValue = 2,
  kColChannel = 3,
  kColSensor = 4,
  kColMinWavelength = 5,
  kColMaxWavelength = 6,
  kColWavelengthSpread = 7,
  kColMinValue = 8,
  kColMaxValue = 9,
  kColValueSpread = 10,
  kColWavelengthStep = 11,
  kColValueStep = 12,
  kColMinWindow = 13,
  kColMaxWindow = 14,
};

struct ColumnDef {
  const char* title;  // UTF-8
  int width;          // pixels
};

// The titles are only marked for translation here; RebuildLayout runs each one through tr in the
// ReadingsList context and applies the width unchanged.
inline constexpr std::array<ColumnDef, kFullColumnCount> kFullColumns = {{
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "编号"), 40},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "波长"), 80},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "物理量"), 80},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "通道"), 40},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "传感器"), 80},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "最小波长"), 80},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "最大波长"), 80},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "波长差距"), 80},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "最小物理量"), 80},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "最大物理量"), 80},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "物理量差距"), 80},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "相邻波长差距"), 80},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "相邻物理量差距"), 100},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "最小波长范围"), 100},
    {QT_TRANSLATE_NOOP("fbg::ui::ReadingsList", "最大波长范围"), 100},
}};

inline constexpr const char* kCompactNumberTitle = "NO";

}  // namespace fbg::ui
