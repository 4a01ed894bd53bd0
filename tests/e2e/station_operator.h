#pragma once
// Operating a window the way a person does: mouse clicks where one aims at a
// control, typing into fields key by key, picking combo box items with the
// keyboard. Controls are addressed by their numbers. Every action first checks
// that the control can be operated (exists, shown, enabled), so a broken
// window fails with the control's number instead of a silent no-op.
// GUI thread only.

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

#include "tests/e2e/e2e_failures.h"
#include "ui/main_dialog/find_control.h"
#include "ui/main_dialog/user_prompts.h"

namespace fbg::e2e {

class Operator {
 public:
  explicit Operator(QWidget* window) : window_(window) {}

  // The control, or StepFailed when the window has none with this number.
  template <typename T = QWidget>
  T* Find(int id) const {
    T* control = ui::FindControlAs<T>(window_, id);
    if (control == nullptr) throw StepFailed("no control " + std::to_string(id) + " of that kind");
    return control;
  }

  // A control on a page of the panel not shown, or among the folded channel
  // boxes: brought into view by clicking the page tabs, then the toggle.
  void BringIntoView(QWidget* control) const;
  // A left click: on the box of a check box or radio button, in the middle
  // of anything else.
  void Click(int id);
  // Clicks a check box or radio button when it is not already in that state,
  // and fails unless the click took.
  void SetChecked(int id, bool on);
  // Clicks into the field, erases its text with Backspace and types text.
  void Type(int id, const QString& text);
  // Moves a combo box to the item with the keyboard (Home, then Down), as
  // arrow keys pick items without opening the list.
  void Choose(int id, const QString& item);
  // The text a control shows.
  QString Text(int id) const;

 private:
  QWidget* Operable(int id) const;

  QWidget* window_;
};

// Runs the event loop until condition holds (true) or timeout passes (false).
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
// Runs the event loop for a while.
void KeepRunning(std::chrono::milliseconds duration);

// The dialog's modal conversations, answered by the driver: a message box is
// noted (and is a fault in a run that expects none), the save-file dialog
// answers with a path set beforehand.
class AnsweringPrompts final : public ui::UserPrompts {
 public:
  void ShowMessage(QWidget*, const QString& text) override;
  QString AskSaveFileName(QWidget*, const QString& proposedName) override;
  void OpenInViewer(const QString& path) override { opened.push_back(path); }

  QString saveAnswer;  // what the operator picks in the save-file dialog
  QStringList messages;
  QStringList proposedNames;
  QStringList opened;
};

}  // namespace fbg::e2e
