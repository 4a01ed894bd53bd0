/*
 * Implements the DialogTest fixture. The constructor moves the process's working folder into the
 * temporary folder, and the destructor destroys the dialog before moving back, so config.ini and
 * every file the dialog writes by relative path land in that folder. StartDialog builds a
 * CCorvexDlg over the fixture's tables and fake prompts. The other helpers find controls by id,
 * act on them as the operator would, and pump the Qt event queue so that messages posted by
 * workers are handled.
 */
#include "tests/ui/dialog_fixture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTest>
#include <fstream>
#include <sstream>

namespace fbg::test {

// dir is declared before previousDir, so the temporary folder already exists when the working
// folder moves into it.
DialogTest::DialogTest() : previousDir(std::filesystem::current_path()) {
  std::filesystem::current_path(dir.path());
}

DialogTest::~DialogTest() {
  // The dialog goes first, so anything it writes while closing still lands in the temporary folder
  // rather than in the restored one.
  dialog.reset();
  std::filesystem::current_path(previousDir);
}

void DialogTest::WriteConfig(const std::string& content) {
  // Truncates any earlier file. The content follows the "[parameter]" header, so it may add keys
  // to that section or open further sections of its own.
  std::ofstream(ConfigFile()) << "[parameter]\n" << content;
}

void DialogTest::StartDialog() {
  // Destroying the old dialog before building the new one means two dialogs never exist at once
  // over the same tables and folder.
  dialog.reset();
  dialog = std::make_unique<ui::CCorvexDlg>(*tables, &prompts);
  dialog->show();
  HandleMessages();
}

void DialogTest::CloseWithCloseBox() { dialog->close(); }

QString DialogTest::Text(int id) {
  QWidget* w = ui::FindControl(dialog.get(), id);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  // This fallback covers controls such as labels that have a "text" property; an unknown id
  // records a non-fatal failure and returns an empty string.
  if (w != nullptr) return w->property("text").toString();
  ADD_FAILURE() << "control " << id;
  return {};
}

bool DialogTest::Checked(int id) { return Control<QAbstractButton>(id)->isChecked(); }

void DialogTest::Click(int id) { Control<QAbstractButton>(id)->click(); }

void DialogTest::GiveHistory(int c, int s, int count, const std::function<float(int)>& value) {
  const int k = SensorIndex(c, s);
  for (int i = 0; i < count; ++i) {
    float step = 0;
    tables->trend.Append(k, value(i), tables->TrendRowLengthNow(), &step);
  }
  // Marks the sensor and its channel present; the history alone does not set either flag.
  tables->sensors.SensorPresent[k] = 1;
  tables->ChannelPresent[c] = 1;
}

void DialogTest::Choose(int id, int index) {
  auto* box = Control<QComboBox>(id);
  box->setCurrentIndex(index);
  // setCurrentIndex does not emit activated, so handlers that react only to the operator's choice
  // would not run without this emit.
  emit box->activated(index);
}

void DialogTest::HandleMessages() {
  // Posted events are delivered first, and then the pending events (timers, sockets, repaints) are
  // processed.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

bool DialogTest::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    // The condition is checked before the clock, so a condition that turns true just at the
    // deadline still counts; qWait keeps handling events between tries.
    if (timer.elapsed() > timeoutMs) return false;
    QTest::qWait(5);
  }
  return true;
}

std::map<std::string, std::string> DialogTest::ConfigKeys() const {
  std::map<std::string, std::string> keys;
  std::ifstream in(ConfigFile());
  std::string line;
  while (std::getline(in, line)) {
    // Strips the carriage return of CRLF files, so "CH1_S2=1531000\r" gives the value "1531000".
    // Section headers have no '=' and are skipped, and a key repeated in later sections overwrites
    // the earlier value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

std::vector<std::string> DialogTest::ConfigKeyOrder() const {
  std::vector<std::string> keys;
  std::ifstream in(ConfigFile());
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) keys.push_back(line.substr(0, eq));
  }
  return keys;
}

}  // namespace fbg::test
