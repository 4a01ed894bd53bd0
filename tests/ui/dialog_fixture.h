#pragma once
// A main dialog on the offscreen platform, started in a fresh temporary
// folder (its config.ini lives there), with the modal conversations replaced.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/tables.h"
#include "tests/support/temp_dir.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/find_control.h"
#include "ui/main_dialog/user_prompts.h"

namespace fbg::test {

class FakePrompts final : public ui::UserPrompts {
 public:
  void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
  QString AskSaveFileName(QWidget*, const QString& proposedName) override {
    proposed.push_back(proposedName);
    return saveAnswer;
  }
  QString AskOpenRecordingName(QWidget*) override { return openAnswer; }
  void OpenInViewer(const QString& path) override { opened.push_back(path); }
  bool AskYesNo(QWidget*, const QString& question) override {
    questions.push_back(question);
    return yesAnswer;
  }

  ui::CloseChoice AskHowToClose(QWidget*, const QString& question) override {
    questions.push_back(question);
    return closeAnswer;
  }

  QStringList messages;
  QStringList questions;
  bool yesAnswer = true;
  ui::CloseChoice closeAnswer = ui::CloseChoice::Cancel;  // as the real box's default
  QStringList proposed;
  QStringList opened;
  QString saveAnswer;  // empty: the operator cancels
  QString openAnswer;  // the recording chosen to open; empty: cancel
};

class DialogTest : public ::testing::Test {
 protected:
  DialogTest();
  ~DialogTest() override;

  // Writes config.ini (section "parameter") before the dialog starts.
  void WriteConfig(const std::string& content);
  // Starts (or restarts) the dialog in the temporary folder.
  void StartDialog();
  // Closes the dialog with the close box.
  void CloseWithCloseBox();

  template <typename T>
  T* Control(int id) {
    T* c = ui::FindControlAs<T>(dialog.get(), id);
    EXPECT_NE(c, nullptr) << "control " << id;
    return c;
  }
  QString Text(int id);
  bool Checked(int id);
  void Click(int id);
  // Selects an item as the operator does (raises the combo's activated).
  void Choose(int id, int index);
  // Channel c's sensor s present, with `count` history samples value(i),
  // oldest first, appended as the receive worker appends them.
  void GiveHistory(int c, int s, int count, const std::function<float(int)>& value);
  // Handles posted worker messages.
  static void HandleMessages();
  // Waits (bounded) until condition holds, handling events meanwhile.
  static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

  std::map<std::string, std::string> ConfigKeys() const;
  // The keys of config.ini in the order the file holds them.
  std::vector<std::string> ConfigKeyOrder() const;
  std::filesystem::path ConfigFile() const { return dir / "config.ini"; }

  TempDir dir;
  std::filesystem::path previousDir;
  std::unique_ptr<Tables> tables = std::make_unique<Tables>();
  FakePrompts prompts;
  std::unique_ptr<ui::CCorvexDlg> dialog;
};

}  // namespace fbg::test
