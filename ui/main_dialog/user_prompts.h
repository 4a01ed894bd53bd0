#pragma once
// The modal conversations of the main dialog (message boxes, the save-file
// dialog, handing a file to the desktop's viewer) behind one small interface,
// so that tests replace it and never block on a modal window.
// GUI thread only.

#include <QString>

class QWidget;

namespace fbg::ui {

// How the operator wants the window closed.
enum class CloseChoice { SaveAndClose, CloseWithoutSaving, Cancel };

class UserPrompts {
 public:
  virtual ~UserPrompts() = default;

  // A message box with an OK button only; returns when it was dismissed.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;

  // A save-file dialog proposing proposedName (without extension) in the
  // current folder, default extension "csv", asking before overwriting.
  // The chosen full path, or an empty string on cancel.
  virtual QString AskSaveFileName(QWidget* parent, const QString& proposedName) = 0;

  // The same for a picture of the graph: PNG or SVG, default extension
  // "png". Prompts without a picture dialog of their own answer as for CSV.
  virtual QString AskSaveImageName(QWidget* parent, const QString& proposedName) {
    return AskSaveFileName(parent, proposedName);
  }

  // An open-file dialog for a recording (*.csv, *.csv.zst, *.csv.gz) in the
  // current folder; the chosen path, or an empty string on cancel. Prompts
  // without one answer cancel.
  virtual QString AskOpenRecordingName(QWidget* /*parent*/) { return {}; }

  // Opens a file in whatever viewer the desktop associates with it; the
  // result is not used.
  virtual void OpenInViewer(const QString& path) = 0;

  // A question with Yes and No (No the default); true: the operator said Yes.
  // Prompts that never ask (scripted runs) agree.
  virtual bool AskYesNo(QWidget* /*parent*/, const QString& /*question*/) { return true; }

  // How to close: save the settings and close, close without saving, or
  // cancel (the default, also Escape). Prompts that never ask save and close.
  virtual CloseChoice AskHowToClose(QWidget* /*parent*/, const QString& /*question*/) {
    return CloseChoice::SaveAndClose;
  }
};

// The real dialogs.
class QtUserPrompts final : public UserPrompts {
 public:
  void ShowMessage(QWidget* parent, const QString& text) override;
  QString AskSaveFileName(QWidget* parent, const QString& proposedName) override;
  QString AskSaveImageName(QWidget* parent, const QString& proposedName) override;
  QString AskOpenRecordingName(QWidget* parent) override;
  void OpenInViewer(const QString& path) override;
  bool AskYesNo(QWidget* parent, const QString& question) override;
  CloseChoice AskHowToClose(QWidget* parent, const QString& question) override;
};

}  // namespace fbg::ui
