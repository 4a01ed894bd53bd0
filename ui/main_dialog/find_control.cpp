/*
 * Looks up widgets by the integer in their controlId property, and finds the box layout holding a
 * widget by a depth-first search of nested layouts.
 */
#include "ui/main_dialog/find_control.h"

#include <QVariant>

namespace fbg::ui {

void SetControlId(QWidget* control, int id) { control->setProperty(kControlIdProperty, id); }

QWidget* FindControl(QWidget* root, int id) {
  if (root == nullptr) return nullptr;
  const QVariant own = root->property(kControlIdProperty);
  if (own.isValid() && own.toInt() == id) return root;
  // findChildren reaches every descendant, not only direct children; when ids repeat, the first
  // one it lists wins.
  const auto children = root->findChildren<QWidget*>();
  for (QWidget* w : children) {
    const QVariant v = w->property(kControlIdProperty);
    if (v.isValid() && v.toInt() == id) return w;
  }
  return nullptr;
}

QBoxLayout* LayoutHolding(QLayout* layout, QWidget* w) {
  if (layout == nullptr) return nullptr;
  // A grid or form layout that holds w gives nullptr here, and the search does not go further
  // down.
  if (layout->indexOf(w) >= 0) return qobject_cast<QBoxLayout*>(layout);
  for (int i = 0; i < layout->count(); ++i) {
    if (QBoxLayout* found = LayoutHolding(layout->itemAt(i)->layout(), w)) return found;
  }
  return nullptr;
}

}  // namespace fbg::ui
