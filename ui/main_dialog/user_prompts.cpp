#include "ui/main_dialog/user_prompts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace fbg::ui {

namespace {
constexpr const char* kCsvSuffix = "csv";
constexpr const char* kCsvFilter = "Data(*.csv);;Allfiles(*.*)";
constexpr const char* kImageSuffix = "png";
constexpr const char* kImageFilter = "PNG(*.png);;SVG(*.svg)";

QString AskSaveName(QWidget* parent, const QString& proposedName, const char* filter,
                    const char* suffix) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromLatin1(filter));
  dialog.setDefaultSuffix(QString::fromLatin1(suffix));
  dialog.setDirectory(QDir::current());
  dialog.selectFile(proposedName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}
}  // namespace

void QtUserPrompts::ShowMessage(QWidget* parent, const QString& text) {
  const QString title = parent != nullptr ? parent->windowTitle() : QString();
  QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

QString QtUserPrompts::AskSaveFileName(QWidget* parent, const QString& proposedName) {
  return AskSaveName(parent, proposedName, kCsvFilter, kCsvSuffix);
}

QString QtUserPrompts::AskSaveImageName(QWidget* parent, const QString& proposedName) {
  return AskSaveName(parent, proposedName, kImageFilter, kImageSuffix);
}

void QtUserPrompts::OpenInViewer(const QString& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtUserPrompts::AskYesNo(QWidget* parent, const QString& question) {
  const QString title = parent != nullptr ? parent->windowTitle() : QString();
  return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace fbg::ui
