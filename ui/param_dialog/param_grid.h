#pragma once
// The grid of the parameter page: 40 numbered rows (1..20 on the left, 21..40
// on the right) under the same ten column headings. Columns A, B, C and the
// three compensation columns take signed decimals as typed in every row; the
// wavelength and ModbusID columns take typed digits only. Rows 31..40 have no
// sensor behind them and stay disabled and empty.
//
// GUI thread only.

#include <QWidget>
#include <array>

#include "ui/param_dialog/param_columns.h"

class QLineEdit;

namespace fbg::ui::param {

class ParamGrid : public QWidget {
  Q_OBJECT
 public:
  explicit ParamGrid(QWidget* parent = nullptr);

  // The edit of row 1..40 and column 1..10; nullptr outside the grid.
  QLineEdit* Edit(int row, int column) const;

 private:
  std::array<std::array<QLineEdit*, kColumnCount>, kRowCount> edits_{};
};

}  // namespace fbg::ui::param
