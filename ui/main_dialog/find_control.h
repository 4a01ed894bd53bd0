#pragma once
// Finds a control of a window by its number (the "controlId" property).
// GUI thread only.

#include <QBoxLayout>
#include <QWidget>

namespace fbg::ui {

inline constexpr const char* kControlIdProperty = "controlId";

// Sets the number of a control.
void SetControlId(QWidget* control, int id);

// The control below root (or root itself) carrying id, nullptr when none.
QWidget* FindControl(QWidget* root, int id);

// The row (or column) layout that holds w, searched from layout down;
// nullptr when none does. For controls added beside existing ones.
QBoxLayout* LayoutHolding(QLayout* layout, QWidget* w);

template <typename T>
T* FindControlAs(QWidget* root, int id) {
  return qobject_cast<T*>(FindControl(root, id));
}

}  // namespace fbg::ui
