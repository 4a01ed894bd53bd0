/*
 * Tests CFloatEdit's input filter at two levels: AcceptsChar as a pure rule over one character,
 * the current text and the selection, and the widget itself fed real key events through QTest.
 * Together the tests show that digits, one '.' and a leading '-' pass, that editing keys and Enter
 * keep working, and that shortcut control characters are refused. Text set by code or by paste()
 * is not filtered.
 */
#include "ui/float_edit/float_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace fbg::ui {
namespace {

// A selection from selStart to selEnd; equal values mean only a caret at that position.
struct CharCase {
  char16_t ch;
  const char* text;
  int selStart;
  int selEnd;
  bool accepted;
};

TEST(FloatEditRules, DecidesOnCharacterTextAndSelection) {
  // Backspace (8) is accepted, while the control characters 3 and 22 are refused, so editing keys
  // survive the filter but shortcut characters do not.
  const CharCase cases[] = {
      {u'0', "", 0, 0, true},     {u'9', "1.5", 1, 1, true},
      {8, "1.5", 3, 3, true},  // backspace
      {u'.', "", 0, 0, true},     {u'.', "12", 2, 2, true},
      {u'.', "1.5", 0, 3, false},  // refused even when the "." would be replaced
      {u'.', "1.5", 0, 0, false}, {u'-', "", 0, 0, true},
      {u'-', "12", 0, 0, false},  // caret at the start, nothing selected
      {u'-', "12", 0, 2, true},   // whole text selected
      {u'-', "12", 0, 1, false},  {u'-', "12", 1, 2, false},
      {u'a', "", 0, 0, false},    {u'+', "", 0, 0, false},
      {u'e', "1", 1, 1, false},   {u' ', "", 0, 0, false},
      {u',', "1", 1, 1, false},   {u'\u4e2d', "", 0, 0, false},
      {3, "1", 1, 1, false},   // Ctrl+C as a character
      {22, "1", 1, 1, false},  // Ctrl+V
  };
  for (const CharCase& c : cases) {
    // The character is streamed as an int because a char16_t would not print readably.
    EXPECT_EQ(CFloatEdit::AcceptsChar(c.ch, QString::fromUtf8(c.text), c.selStart, c.selEnd),
              c.accepted)
        << "char " << static_cast<int>(c.ch) << " in \"" << c.text << "\"";
  }
}

class FloatEditTyping : public ::testing::Test {
 protected:
  CFloatEdit edit;
};

TEST_F(FloatEditTyping, SignedDecimalsCanBeTypedFromEmpty) {
  // keyClicks sends one key event per character, so each one is judged against the text typed so
  // far.
  QTest::keyClicks(&edit, "-.5");
  EXPECT_EQ(edit.text(), "-.5");
  edit.clear();
  QTest::keyClicks(&edit, ".5");
  EXPECT_EQ(edit.text(), ".5");
  edit.clear();
  // Trace: 1, 2, '.' and 5 pass; the second '.' is refused; 6 passes; '-' is refused because the
  // text is not empty; x, space, e, '+' and ',' are refused; 3 passes, giving "12.563".
  QTest::keyClicks(&edit, "12.5.6-x e+,3");
  EXPECT_EQ(edit.text(), "12.563");
}

TEST_F(FloatEditTyping, MinusOnlyIntoEmptyOrWhollySelectedText) {
  edit.setText("12");
  edit.setCursorPosition(0);
  QTest::keyClick(&edit, '-');
  EXPECT_EQ(edit.text(), "12");
  edit.selectAll();
  QTest::keyClick(&edit, '-');
  EXPECT_EQ(edit.text(), "-");
}

TEST_F(FloatEditTyping, EditingKeysStillWork) {
  edit.setText("123");
  edit.setCursorPosition(3);
  // Backspace removes the '3'; Home then Delete removes the '1'.
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), "12");
  QTest::keyClick(&edit, Qt::Key_Home);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.text(), "2");
}

TEST_F(FloatEditTyping, ShortcutsDoNothingButCodeAndPasteAreUnfiltered) {
  QApplication::clipboard()->setText("abc");
  edit.setText("7");
  edit.selectAll();
  // With "7" wholly selected, neither Ctrl+V nor Ctrl+X changes the text, so the shortcuts neither
  // paste nor cut.
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), "7");
  edit.setText("no number");  // text set by code is not filtered
  EXPECT_EQ(edit.text(), "no number");
  edit.clear();
  edit.paste();  // the context menu's paste
  EXPECT_EQ(edit.text(), "abc");
}

TEST(FloatEditInDialog, EnterReachesTheDefaultButton) {
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* edit = new CFloatEdit;
  auto* button = new QPushButton("ok");
  layout->addWidget(edit);
  layout->addWidget(button);
  button->setDefault(true);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  dialog.show();
  edit->setFocus();
  // The edit must pass Return on unhandled, so the dialog's default button is clicked exactly
  // once.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace fbg::ui
