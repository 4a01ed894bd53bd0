#include "ui/main_dialog/find_control.h"

#include <QVariant>

namespace fbg::ui {

void SetControlId(QWidget* control, int id) { control->setProperty(kControlIdProperty, id); }

QWidget* FindControl(QWidget* root, int id) {
  if (root == nullptr) return nullptr;
  const QVariant own = root->property(kControlIdProperty);
  if (own.isValid() && own.toInt() == id) return root;
  const auto children = root->findChildren<QWidget*>();
  for (QWidget* w : children) {
    const QVariant v = w->property(kControlIdProperty);
    if (v.isValid() && v.toInt() == id) return w;
  }
  return nullptr;
}

}  // namespace fbg::ui
