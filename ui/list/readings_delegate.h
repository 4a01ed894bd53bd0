#pragma once
// Paints the cells of the readings list with each cell's text shaped once:
// the shaped text (QStaticText) is kept until the cell's text changes, so a
// repaint of an unchanged cell only draws it. A reading mostly moves within
// a few values, so the texts shaped lately are kept too, by text, and a cell
// that comes back to one of them is not shaped again. A text wider than its
// cell is left to the style, which elides it as any list does.
//
// Threads: window thread only.

#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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

  // Cell texts shaped since the list was made (a text taken from the kept
  // shaped texts counts too), for tests and measurements.
  int64_t CellsShaped() const { return shaped_; }
  // Of those, the texts that were laid out anew.
  int64_t TextsLaidOut() const { return laidOut_; }

 private:
  struct Shaped {
    // Of the cell text it was shaped from (0: empty); none yet at first.
    uint64_t version = UINT64_MAX;
    QStaticText text;
  };

  // The shaped text of t in font, from the kept ones or laid out now.
  const QStaticText& ShapedText(std::string_view t, const QFont& font) const;

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view t) const { return std::hash<std::string_view>{}(t); }
  };

  const ReadingsModel* model_;
  std::function<int(int row, int column)> cellSeverity_;
  // One per cell, row by row; resized with the model.
  mutable std::vector<Shaped> cells_;
  // Texts shaped lately, by text, at most kKeptTexts of them.
  static constexpr size_t kKeptTexts = 4096;
  mutable std::unordered_map<std::string, QStaticText, TextHash, std::equal_to<>> kept_;
  // The font every kept and every cell's text was laid out in.
  mutable QFont font_;
  mutable int64_t shaped_ = 0;
  mutable int64_t laidOut_ = 0;
};

}  // namespace fbg::ui
