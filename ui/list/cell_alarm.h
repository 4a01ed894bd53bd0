#pragma once
// The colours of a readings cell whose sensor has a level raised: yellow
// for a warning (LO, HI, STALE), red for an alarm (LOLO, HIHI), each with a
// text colour that stays readable on it (black on yellow, white on red,
// both above 4.5:1 contrast). The list's paint asks a lookup the window
// gives it for the level of the cell's sensor.
//
// Threads: window thread only.

#include <QColor>
#include <QStyleOptionViewItem>
#include <functional>

namespace fbg::ui {

// 0 normal, 1 warning, 2 alarm, by sensor slot.
using SensorSeverity = std::function<int(int slot)>;

inline constexpr QRgb kWarningBackground = 0xFFFFD200;  // yellow
inline constexpr QRgb kWarningText = 0xFF000000;
inline constexpr QRgb kAlarmBackground = 0xFFC62828;  // red
inline constexpr QRgb kAlarmText = 0xFFFFFFFF;

// Paints option's background and text in the colours of severity; 0 leaves
// it as it is.
inline void ApplyAlarmColours(QStyleOptionViewItem& option, int severity) {
  if (severity <= 0) return;
  const bool alarm = severity >= 2;
  option.backgroundBrush = QColor::fromRgba(alarm ? kAlarmBackground : kWarningBackground);
  const QColor text = QColor::fromRgba(alarm ? kAlarmText : kWarningText);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    option.palette.setColor(group, QPalette::Text, text);
  }
}

}  // namespace fbg::ui
