#pragma once
// Paints the cells of the readings list with each cell's text shaped once:
// the shaped text (QStaticText) is kept until the cell's text changes, so a
// repaint of an unchanged cell only draws it. A text wider than its cell is
// left to the style, which elides it as any list does.
//
// Threads: window thread only.

#include <QStaticText>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <vector>

namespace fbg::ui {

class ReadingsModel;

class ReadingsDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  ReadingsDelegate(const ReadingsModel* model, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // The level of a cell's sensor (0 normal, 1 warning, 2 alarm), by row and
  // column; empty: no cell is coloured.
  void SetCellSeverity(std::function<int(int row, int column)> lookup) {
    cellSeverity_ = std::move(lookup);
  }

  // Cells shaped since the list was made, for tests and measurements.
  int64_t CellsShaped() const { return shaped_; }

 private:
  struct Shaped {
    uint64_t version = 0;  // of the cell text it was shaped from (0: empty)
    QStaticText text;
  };

  const ReadingsModel* model_;
  std::function<int(int row, int column)> cellSeverity_;
  // One per cell, row by row; resized with the model.
  mutable std::vector<Shaped> cells_;
  mutable int64_t shaped_ = 0;
};

}  // namespace fbg::ui
