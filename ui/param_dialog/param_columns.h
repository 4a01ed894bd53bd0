#pragma once
// The shape of the parameter page: 40 numbered rows in two halves of 20, each
// with the same ten columns. Nine columns show a configuration field of the
// sensor of their row; the ModbusID column belongs to no field and is never
// filled or read.

#include <QtGlobal>
#include <array>
#include <optional>
#include <string_view>

#include "core/limits.h"

namespace fbg::ui::param {

inline constexpr int kRowCount = 40;
inline constexpr int kRowsPerHalf = 20;
inline constexpr int kHalfCount = kRowCount / kRowsPerHalf;
// Rows 1..30 show sensors 1..30 of the page's channel. Rows 31..40 would reach
// into the next channel, so they stay disabled and empty.
inline constexpr int kBoundRowCount = kSensorsPerChannel;
inline constexpr int kColumnCount = 10;

// Every channel of the tables can be chosen, 25..32 included.
inline constexpr int kListChannelCount = kChannelCount;

// The nine configuration fields, in the order they are written.
enum class SensorField { FUNA, FUNB, FUNC, WL0, MinWL, MaxWL, TC, TCH, TCS };
inline constexpr int kFieldCount = 9;

enum class TextForm {
  Decimal,    // "%f", empty when exactly 0
  WholePm,    // "%ld" of the value cut toward zero, empty when that is 0
  Integer,    // "%ld", empty when 0
  Untouched,  // never filled, never read
};

enum class EditKind {
  Numeric,     // signed decimal typing (CFloatEdit)
  DigitsOnly,  // digits only
};

struct ColumnInfo {
  std::string_view heading;
  std::optional<SensorField> field;
  TextForm form;
  EditKind edit;
  int widthUnits;  // width in dialog units on the original form
  // The widest text the column shows ("%f" of a coefficient, whole pm of a
  // wavelength ...): the field is at least as wide as this text.
  std::string_view widest;
};

inline constexpr int kModbusIdColumn = 6;  // 0-based

// "%f" of a coefficient or constant of up to four whole digits, and a
// wavelength in pm.
inline constexpr std::string_view kWidestDecimal = "-9999.999999";
inline constexpr std::string_view kWidestPm = "9999999";

inline constexpr std::array<ColumnInfo, kColumnCount> kColumns = {{
    {QT_TRANSLATE_NOOP("fbg::ui::param::ParamGrid", "系数A"), SensorField::FUNA, TextForm::Decimal,
     EditKind::Numeric, 23, kWidestDecimal},
    {QT_TRANSLATE_NOOP("fbg::ui::param::ParamGrid", "系数B"), SensorField::FUNB, TextForm::Decimal,
     EditKind::Numeric, 23, kWidestDecimal},
    {QT_TRANSLATE_NOOP("fbg::ui::param::ParamGrid", "常量C"), SensorField::FUNC, TextForm::Decimal,
     EditKind::Numeric, 23, kWidestDecimal},
    {QT_TRANSLATE_NOOP("fbg::ui::param::ParamGrid", "初始波长"), SensorField::WL0,
     TextForm::WholePm, EditKind::DigitsOnly, 35, kWidestPm},
    {QT_TRANSLATE_NOOP("fbg::ui::param::ParamGrid", "最小波长"), SensorField::MinWL,
     TextForm::WholePm, EditKind::DigitsOnly, 35, kWidestPm},
    {QT_TRANSLATE_NOOP("fbg::ui::param::ParamGrid", "最大波长"), SensorField::MaxWL,
     TextForm::WholePm, EditKind::DigitsOnly, 35, kWidestPm},
    {"ModbusID", std::nullopt, TextForm::Untouched, EditKind::DigitsOnly, 35, "65535"},
    {QT_TRANSLATE_NOOP("fbg::ui::param::ParamGrid", "温补系数"), SensorField::TC, TextForm::Decimal,
     EditKind::Numeric, 35, kWidestDecimal},
    {QT_TRANSLATE_NOOP("fbg::ui::param::ParamGrid", "温补通道"), SensorField::TCH,
     TextForm::Integer, EditKind::Numeric, 36, "-32"},
    {QT_TRANSLATE_NOOP("fbg::ui::param::ParamGrid", "温补传感器"), SensorField::TCS,
     TextForm::Integer, EditKind::Numeric, 42, "-40"},
}};

inline constexpr std::string_view kRowHeading =
    QT_TRANSLATE_NOOP("fbg::ui::param::ParamGrid", "编号");

}  // namespace fbg::ui::param
