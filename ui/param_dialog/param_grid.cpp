#include "ui/param_dialog/param_grid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "ui/float_edit/field_width.h"
#include "ui/float_edit/float_edit.h"
#include "ui/param_dialog/digit_edit.h"

namespace fbg::ui::param {

namespace {
// Horizontal dialog units are a quarter of the font's average character width.
constexpr int kQuartersPerCharWidth = 4;
constexpr int kHalfSpacing = 12;  // pixels between the two halves
constexpr int kCellSpacing = 1;

QString Utf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Headings are literals (null-terminated) marked for translation where the
// columns are listed.
QString Heading(std::string_view s) { return ParamGrid::tr(s.data()); }
}  // namespace

ParamGrid::ParamGrid(QWidget* parent) : QWidget(parent) {
  // Digits are wider than the font's average character in many CJK fonts;
  // the fields hold numbers, so size them by a digit, plus the frame.
  const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  constexpr int kFramePixels = 8;

  auto* halves = new QHBoxLayout(this);
  halves->setContentsMargins(0, 0, 0, 0);
  halves->setSpacing(kHalfSpacing);
  for (int half = 0; half < kHalfCount; ++half) {
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(kCellSpacing);
    grid->setVerticalSpacing(kCellSpacing);
    grid->addWidget(new QLabel(Heading(kRowHeading)), 0, 0);
    for (int col = 0; col < kColumnCount; ++col) {
      grid->addWidget(new QLabel(Heading(kColumns[col].heading)), 0, col + 1);
    }
    for (int k = 0; k < kRowsPerHalf; ++k) {
      const int row = half * kRowsPerHalf + k + 1;
      const bool bound = row <= kBoundRowCount;
      grid->addWidget(new QLabel(QString::number(row)), k + 1, 0);
      for (int col = 0; col < kColumnCount; ++col) {
        const ColumnInfo& info = kColumns[col];
        QLineEdit* edit = nullptr;
        if (info.edit == EditKind::Numeric) {
          edit = new CFloatEdit();
        } else {
          edit = new DigitEdit();
        }
        edit->setObjectName(QStringLiteral("param_r%1_c%2").arg(row).arg(col + 1));
        // The form's width, but never narrower than the column's widest value.
        const int formWidth = info.widthUnits * charWidth / kQuartersPerCharWidth + kFramePixels;
        SetMinimumWidthForText(edit, Utf8(info.widest));
        edit->setMinimumWidth(std::max(edit->minimumWidth(), formWidth));
        edit->setEnabled(bound);
        grid->addWidget(edit, k + 1, col + 1);
        edits_[row - 1][col] = edit;
      }
    }
    halves->addLayout(grid);
  }
}

QLineEdit* ParamGrid::Edit(int row, int column) const {
  if (row < 1 || row > kRowCount || column < 1 || column > kColumnCount) return nullptr;
  return edits_[row - 1][column - 1];
}

}  // namespace fbg::ui::param
