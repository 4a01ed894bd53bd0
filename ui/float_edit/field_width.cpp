/*
 * Sizes line edits from the style: WidthForText adds the text's advance, one '0' of room, the
 * inner margins and the text margins, then lets the style add its frame. VisibleTextWidth does the
 * reverse for the edit's present rect, without the extra character.
 */
#include "ui/float_edit/field_width.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace fbg::ui {

namespace {

// QLineEdit keeps this many pixels free on either side of its text.
constexpr int kLineEditInnerMargin = 2;

int WidthForText(const QLineEdit* edit, const QString& widest) {
  const QFontMetrics fm = edit->fontMetrics();
  const QMargins text = edit->textMargins();
  // Example: a 63 px value, a 7 px '0', 2 + 2 px inner margin and no text margins give 74 px
  // before the frame.
  const int inner = fm.horizontalAdvance(widest) + fm.horizontalAdvance(QLatin1Char('0')) +
                    2 * kLineEditInnerMargin + text.left() + text.right();
  // The option describes the same sunken frame of PM_DefaultFrameWidth (none when the edit has no
  // frame), so the style adds exactly that.
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = QRect(0, 0, inner, edit->sizeHint().height());
  option.lineWidth = edit->hasFrame()
                         ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                         : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  const QSize outer = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                      QSize(inner, fm.height()), edit);
  return outer.width();
}

}  // namespace

int VisibleTextWidth(const QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame()
                         ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                         : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  // The contents rect excludes the frame; text margins and the inner margins are then removed,
  // matching what WidthForText added.
  QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  r = r.marginsRemoved(edit->textMargins());
  return r.width() - 2 * kLineEditInnerMargin;
}

void FixWidthForText(QLineEdit* edit, const QString& widest) {
  edit->setFixedWidth(WidthForText(edit, widest));
}

// Same width as FixWidthForText, but the edit may still grow with its row.
void SetMinimumWidthForText(QLineEdit* edit, const QString& widest) {
  edit->setMinimumWidth(WidthForText(edit, widest));
}

}  // namespace fbg::ui
