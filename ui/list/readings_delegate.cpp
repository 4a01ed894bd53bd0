/*
 * Paints readings cells from kept laid-out text: a bounded cache of QStaticText by string, plus,
 * per cell, the text and the model version it was laid out for, so a cell is laid out again only
 * when its version changes. Alarm colours are applied first. Cells of another model and text wider
 * than the cell go to the default paint. A font change empties both caches.
 */
#include "ui/list/readings_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "ui/list/cell_alarm.h"
#include "ui/list/readings_model.h"

namespace fbg::ui {

ReadingsDelegate::ReadingsDelegate(const ReadingsModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

const QStaticText& ReadingsDelegate::ShapedText(std::string_view t, const QFont& font) const {
  const auto found = kept_.find(t);
  if (found != kept_.end()) return found->second;
  // Full: one kept text makes room, so no paint pays for emptying them all.
  if (kept_.size() >= kKeptTexts) kept_.erase(kept_.begin());
  QStaticText text(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
  text.setTextFormat(Qt::PlainText);
  // Laid out here, once: prepare lays the text out again on every call, and
  // drawing it in the same font and without scaling does not.
  text.prepare(QTransform(), font);
  // Counts layouts done, as shaped_ counts cells given new text.
  ++laidOut_;
  return kept_.emplace(std::string(t), std::move(text)).first->second;
}

void ReadingsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& given,
                             const QModelIndex& index) const {
  QStyleOptionViewItem option = given;
  // Applied to the copy before either path, so the default paint shows the alarm colours too.
  if (cellSeverity_) ApplyAlarmColours(option, cellSeverity_(index.row(), index.column()));
  if (index.model() != model_) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const int row = index.row();
  const int column = index.column();
  const size_t cellCount =
      static_cast<size_t>(model_->rowCount()) * static_cast<size_t>(model_->columnCount());
  // Text sizes depend on the font, so both caches are emptied.
  if (!(option.font == font_)) {
    // Everything laid out in another font is laid out again.
    font_ = option.font;
    kept_.clear();
    cells_.clear();
  }
  // A change in row or column count resets every cell to Shaped{}.
  if (cells_.size() != cellCount) cells_.assign(cellCount, Shaped{});
  // Cells are kept row by row: row times the column count plus column.
  Shaped& cell =
      cells_[static_cast<size_t>(row) * static_cast<size_t>(model_->columnCount()) + column];
  const uint64_t version = model_->Version(row, column);
  if (cell.version != version) {
    cell.text = ShapedText(model_->Text(row, column), option.font);
    cell.version = version;
    ++shaped_;
  }

  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The margins the style keeps around an item's text.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);
  const QSizeF size = cell.text.size();
  // Text too wide for the cell goes to the default paint, so the style handles the overflow.
  if (size.width() > textRect.width()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }

  // Background and selection as the style draws them for any item.
  QStyleOptionViewItem panel = option;
  // Without HasDisplay the style draws only background, selection and hover, leaving the text to
  // drawStaticText.
  panel.features &= ~QStyleOptionViewItem::HasDisplay;
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

  const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled)  ? QPalette::Disabled
                                     : !(option.state & QStyle::State_Active) ? QPalette::Inactive
                                                                              : QPalette::Normal;
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  painter->save();
  painter->setFont(option.font);
  painter->setPen(
      option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  // Centred both ways within the margins.
  const QPointF at(textRect.x() + (textRect.width() - size.width()) / 2,
                   textRect.y() + (textRect.height() - size.height()) / 2);
  painter->drawStaticText(at, cell.text);
  painter->restore();

  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    // Only the QStyleOption part of option is copied into the focus option.
    focus.QStyleOption::operator=(option);
    focus.rect = option.rect;
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    focus.backgroundColor =
        option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
}

}  // namespace fbg::ui
