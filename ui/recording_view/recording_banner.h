#pragma once
// The line over the plot while a recording is shown: what is shown
// (banner_text.h), the reading's progress with its cancel button while it
// reads, the "跳到时间" field and "返回实时", which returns to the live view.
// It only shows and asks; RecordingView acts.
//
// Threads: window thread only.

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace fbg::ui {

class RecordingBanner : public QWidget {
  Q_OBJECT

 public:
  explicit RecordingBanner(QWidget* parent = nullptr);

  void SetText(const QString& text);
  // progress 0..1 while reading; reading false hides the bar and the cancel.
  void SetReading(bool reading, double progress);

  // For tests and the window: the controls.
  QLabel* Text() const { return text_; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLineEdit* JumpField() const { return jumpField_; }
  QPushButton* JumpButton() const { return jump_; }
  QPushButton* BackToLiveButton() const { return backToLive_; }

 signals:
  void CancelRequested();
  void BackToLiveRequested();
  // "跳到时间" with the text typed (Enter in the field or the button).
  void JumpRequested(const QString& text);

 private:
  QLabel* text_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QLineEdit* jumpField_;
  QPushButton* jump_;
  QPushButton* backToLive_;
};

}  // namespace fbg::ui
