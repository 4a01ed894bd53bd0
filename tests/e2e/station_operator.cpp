/*
 * Drives a Qt window through QTest's simulated mouse and keyboard input, addressing controls by
 * number. Click, Type and Choose go through Operable, which finds the control, tries to bring a
 * hidden one into view by clicking the panel's page tabs and then the channel toggle, and throws
 * StepFailed if it stays hidden or is disabled. SetChecked is built on Click, and each action
 * checks its effect afterwards. WaitUntil and KeepRunning run the event loop so the window reacts
 * between steps. AnsweringPrompts stands in for the modal dialogs and records what they were
 * asked.
 */
#include "tests/e2e/station_operator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <cstdio>

#include "ui/main_dialog/control_ids.h"

namespace fbg::e2e {

namespace {

// Where a person clicks: the box of a check box or radio button (the
// widget may be much wider than its caption), the middle of anything else.
QPoint AimPoint(QWidget* control) {
  // SE_CustomBase marks "no indicator", so any control that is neither a check box nor a radio
  // button keeps it and is aimed at its centre.
  QStyle::SubElement box = QStyle::SE_CustomBase;
  if (qobject_cast<QCheckBox*>(control) != nullptr) box = QStyle::SE_CheckBoxIndicator;
  if (qobject_cast<QRadioButton*>(control) != nullptr) box = QStyle::SE_RadioButtonIndicator;
  if (box == QStyle::SE_CustomBase) return control->rect().center();
  QStyleOptionButton option;
  // initFrom copies the widget's state and rect, so the style returns the indicator's box in the
  // widget's own coordinates.
  option.initFrom(control);
  return control->style()->subElementRect(box, &option, control).center();
}

std::string Id(int id) { return "control " + std::to_string(id); }

}  // namespace

QWidget* Operator::Operable(int id) const {
  QWidget* control = Find(id);
  if (!control->isVisible()) BringIntoView(control);
  // Visibility is read again because neither the tabs nor the toggle may have revealed the
  // control.
  if (!control->isVisible()) throw StepFailed(Id(id) + " is not shown");
  if (!control->isEnabled()) throw StepFailed(Id(id) + " is disabled");
  return control;
}

void Operator::BringIntoView(QWidget* control) const {
  // As a person does: the page tabs of the control panel one after another,
  // then the channel boxes' toggle; each one click.
  if (auto* tabs = ui::FindControlAs<QTabBar>(window_, ui::ids::kPanelTabs)) {
    // The loop stops at the first tab that shows the control. processEvents lets the page switch
    // land before isVisible is read again.
    for (int tab = 0; tab < tabs->count() && !control->isVisible(); ++tab) {
      QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(tab).center());
      QApplication::processEvents();
    }
  }
  QWidget* toggle = ui::FindControl(window_, ui::ids::kChannelToggle);
  // The toggle is clicked only when the control is still hidden and the toggle itself is shown,
  // and at most once.
  if (!control->isVisible() && toggle != nullptr && toggle->isVisible()) {
    QTest::mouseClick(toggle, Qt::LeftButton);
    QApplication::processEvents();
  }
}

void Operator::Click(int id) {
  QWidget* control = Operable(id);
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, AimPoint(control));
}

void Operator::SetChecked(int id, bool on) {
  auto* button = Find<QAbstractButton>(id);
  if (button->isChecked() == on) return;
  Click(id);
  // The state is read again after the click, since a click can land yet leave the button
  // unchanged.
  if (button->isChecked() != on) {
    throw StepFailed(Id(id) + " \"" + button->text().toStdString() + "\" did not become " +
                     (on ? "ticked" : "clear") + " when clicked");
  }
}

void Operator::Type(int id, const QString& text) {
  auto* edit = qobject_cast<QLineEdit*>(Operable(id));
  if (edit == nullptr) throw StepFailed(Id(id) + " is no text field");
  // The click gives the field focus. End followed by one Backspace per character then empties it:
  // "8000" takes End and four Backspaces.
  QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
  QTest::keyClick(edit, Qt::Key_End);
  for (qsizetype n = edit->text().size(); n > 0; --n) QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
  // A field that rejects or alters keys shows different text, and this comparison catches it.
  if (edit->text() != text) {
    throw StepFailed(Id(id) + " shows \"" + edit->text().toStdString() + "\" after typing \"" +
                     text.toStdString() + "\"");
  }
}

void Operator::Choose(int id, const QString& item) {
  auto* box = qobject_cast<QComboBox*>(Operable(id));
  if (box == nullptr) throw StepFailed(Id(id) + " is no combo box");
  // Focus is set so the key clicks reach the box. Home selects the first item, then at most
  // count() Down presses follow. For an item at index 3 that is Home and three Downs. A missing
  // item ends the loop and fails below.
  box->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(box, Qt::Key_Home);
  for (int n = 0; box->currentText() != item && n < box->count(); ++n) {
    QTest::keyClick(box, Qt::Key_Down);
  }
  if (box->currentText() != item) {
    throw StepFailed(Id(id) + " has no item \"" + item.toStdString() + "\"");
  }
}

QString Operator::Text(int id) const {
  QWidget* control = Find(id);
  if (auto* e = qobject_cast<QLineEdit*>(control)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(control)) return c->currentText();
  if (auto* b = qobject_cast<QAbstractButton*>(control)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(control)) return l->text();
  return control->property("text").toString();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    // The condition is evaluated before the clock is read, so it runs at least once even with a
    // zero timeout. It is then polled every 10 ms while events run.
    if (timer.elapsed() > timeout.count()) return false;
    QTest::qWait(10);
  }
  return true;
}

void KeepRunning(std::chrono::milliseconds duration) {
  QTest::qWait(static_cast<int>(duration.count()));
}

void AnsweringPrompts::ShowMessage(QWidget*, const QString& text) {
  std::printf("message box: %s\n", qPrintable(text));
  // Each message is printed and kept so that a run expecting none can fail on it.
  messages.push_back(text);
}

QString AnsweringPrompts::AskSaveFileName(QWidget*, const QString& proposedName) {
  // The proposed name is recorded for the caller to check, and the preset saveAnswer is returned.
  proposedNames.push_back(proposedName);
  return saveAnswer;
}

}  // namespace fbg::e2e
