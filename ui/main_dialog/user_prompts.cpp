/*
 * Implements the prompts with Qt's modal dialogs, each run to completion on the calling thread.
 * Both save prompts share AskSaveName and differ only in their filter and default suffix. The
 * message boxes take their title from the parent window, or have none when there is no parent.
 * Texts marked with QT_TRANSLATE_NOOP are translated at call time, while the CSV and image filters
 * are passed untranslated.
 */
#include "ui/main_dialog/user_prompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace fbg::ui {

namespace {
constexpr const char* kSaveAndCloseCaption =
    QT_TRANSLATE_NOOP("fbg::ui::UserPrompts", "保存设置并关闭");
constexpr const char* kCloseWithoutSavingCaption =
    QT_TRANSLATE_NOOP("fbg::ui::UserPrompts", "关闭, 不保存设置");
constexpr const char* kCancelCaption = QT_TRANSLATE_NOOP("fbg::ui::UserPrompts", "取消");
constexpr const char* kContext = "fbg::ui::UserPrompts";

constexpr const char* kCsvSuffix = "csv";
constexpr const char* kCsvFilter = "Data(*.csv);;Allfiles(*.*)";
constexpr const char* kImageSuffix = "png";
constexpr const char* kImageFilter = "PNG(*.png);;SVG(*.svg)";
constexpr const char* kRecordingFilter =
    QT_TRANSLATE_NOOP("fbg::ui::UserPrompts", "记录 (*.csv *.csv.zst *.csv.gz);;所有文件 (*)");
constexpr const char* kOpenRecordingTitle = QT_TRANSLATE_NOOP("fbg::ui::UserPrompts", "打开记录");

// Proposes proposedName in the process's current folder. The default suffix is added when the
// chosen name has none, and in save mode Qt asks before overwriting an existing file.
QString AskSaveName(QWidget* parent, const QString& proposedName, const char* filter,
                    const char* suffix) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromLatin1(filter));
  dialog.setDefaultSuffix(QString::fromLatin1(suffix));
  dialog.setDirectory(QDir::current());
  dialog.selectFile(proposedName);
  // Cancel, or an accepted dialog with no file selected, both yield an empty string, which callers
  // take as cancel.
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}
}  // namespace

void QtUserPrompts::ShowMessage(QWidget* parent, const QString& text) {
  const QString title = parent != nullptr ? parent->windowTitle() : QString();
  QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

QString QtUserPrompts::AskOpenRecordingName(QWidget* parent) {
  return QFileDialog::getOpenFileName(
      parent, QCoreApplication::translate(kContext, kOpenRecordingTitle), QDir::currentPath(),
      QCoreApplication::translate(kContext, kRecordingFilter));
}

QString QtUserPrompts::AskSaveFileName(QWidget* parent, const QString& proposedName) {
  return AskSaveName(parent, proposedName, kCsvFilter, kCsvSuffix);
}

QString QtUserPrompts::AskSaveImageName(QWidget* parent, const QString& proposedName) {
  return AskSaveName(parent, proposedName, kImageFilter, kImageSuffix);
}

void QtUserPrompts::OpenInViewer(const QString& path) {
  // The bool that openUrl returns is dropped, so a file with no associated viewer fails silently.
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtUserPrompts::AskYesNo(QWidget* parent, const QString& question) {
  const QString title = parent != nullptr ? parent->windowTitle() : QString();
  // No is the default button, so Enter without a choice answers false.
  return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

CloseChoice QtUserPrompts::AskHowToClose(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, parent != nullptr ? parent->windowTitle() : QString(),
                  question, QMessageBox::NoButton, parent);
  QPushButton* save = box.addButton(QCoreApplication::translate(kContext, kSaveAndCloseCaption),
                                    QMessageBox::AcceptRole);
  QPushButton* discard =
      box.addButton(QCoreApplication::translate(kContext, kCloseWithoutSavingCaption),
                    QMessageBox::DestructiveRole);
  QPushButton* cancel =
      box.addButton(QCoreApplication::translate(kContext, kCancelCaption), QMessageBox::RejectRole);
  // Cancel is both the default and the Escape button, so Enter and Escape both pick it.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  // Any outcome other than the two named buttons, including no button clicked, is treated as
  // Cancel.
  if (box.clickedButton() == save) return CloseChoice::SaveAndClose;
  if (box.clickedButton() == discard) return CloseChoice::CloseWithoutSaving;
  return CloseChoice::Cancel;
}

}  // namespace fbg::ui
