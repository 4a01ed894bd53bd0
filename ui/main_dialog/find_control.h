#pragma once
// Finds a control of a window by its number (the "controlId" property).
// GUI thread only.

#include <QWidget>

namespace fbg::ui {

inline constexpr const char* kControlIdProperty = "controlId";

// Sets the number of a control.
void SetControlId(QWidget* control, int id);

// The control below root (or root itself) carrying id, nullptr when none.
QWidget* FindControl(QWidget* root, int id);

template <typename T>
T* FindControlAs(QWidget* root, int id) {
  return qobject_cast<T*>(FindControl(root, id));
}

}  // namespace fbg::ui
