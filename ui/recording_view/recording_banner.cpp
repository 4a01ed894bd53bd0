/*
 * Builds the banner's single row of controls and turns their clicks and Enter presses into its
 * signals. It keeps no state beyond the widgets, so SetText and SetReading only change what is
 * displayed, and the jump text goes out unchecked for RecordingView to parse.
 */
#include "ui/recording_view/recording_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace fbg::ui {
namespace {

// The bar counts in thousandths of the run's bytes.
constexpr int kProgressSteps = 1000;
// The bar keeps one width whether or not its percentage text changes.
constexpr int kProgressWidth = 120;
// The widest time the field is made for.
constexpr const char* kWidestJumpTime = "2026-12-31 23:59:59.000";
constexpr const char* kJumpFieldTip = QT_TRANSLATE_NOOP(
    "fbg::ui::RecordingBanner", "时钟时间 hh:mm:ss, 或日期和时间 YYYY-MM-DD hh:mm:ss (本地时间)");

}  // namespace

RecordingBanner::RecordingBanner(QWidget* parent)
    : QWidget(parent),
      text_(new QLabel),
      progress_(new QProgressBar),
      cancel_(new QPushButton(tr("取消读取"))),
      jumpField_(new QLineEdit),
      jump_(new QPushButton(tr("跳到时间"))),
      backToLive_(new QPushButton(tr("返回实时"))) {
  text_->setObjectName(QStringLiteral("recordingBannerText"));
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long name must not widen the window: the text gives way, its whole in
  // the tooltip.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  progress_->setRange(0, kProgressSteps);
  progress_->setFixedWidth(kProgressWidth);
  progress_->setTextVisible(true);
  jumpField_->setToolTip(tr(kJumpFieldTip));
  jumpField_->setPlaceholderText(QStringLiteral("hh:mm:ss"));
  // The field is wide enough for the widest time text plus two average characters, measured in the
  // field's own font, so a full date and time is not cut off.
  jumpField_->setMinimumWidth(
      jumpField_->fontMetrics().horizontalAdvance(QString::fromLatin1(kWidestJumpTime)) +
      jumpField_->fontMetrics().averageCharWidth() * 2);
  // Not auto-default: inside a dialog, Enter pressed in the jump field must not also press one of
  // these buttons.
  for (QPushButton* b : {cancel_, jump_, backToLive_}) b->setAutoDefault(false);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // Stretch 1: the text takes all spare width, and the controls keep their size hints.
  row->addWidget(text_, 1);
  row->addWidget(progress_);
  row->addWidget(cancel_);
  row->addWidget(jumpField_);
  row->addWidget(jump_);
  row->addWidget(backToLive_);

  connect(cancel_, &QPushButton::clicked, this, &RecordingBanner::CancelRequested);
  connect(backToLive_, &QPushButton::clicked, this, &RecordingBanner::BackToLiveRequested);
  connect(jump_, &QPushButton::clicked, this, [this] { emit JumpRequested(jumpField_->text()); });
  connect(jumpField_, &QLineEdit::returnPressed, this,
          [this] { emit JumpRequested(jumpField_->text()); });
}

void RecordingBanner::SetText(const QString& text) {
  // Each poll calls this, so unchanged text returns early and leaves the label, its selection and
  // its tooltip untouched.
  if (text_->text() == text) return;
  text_->setText(text);
  text_->setToolTip(text);
}

void RecordingBanner::SetReading(bool reading, double progress) {
  progress_->setVisible(reading);
  cancel_->setVisible(reading);
  // Progress in 0..1 is scaled to thousandths and truncated, e.g. 0.4567 gives 456. While hidden,
  // the bar keeps its last value.
  if (reading) progress_->setValue(static_cast<int>(progress * kProgressSteps));
}

}  // namespace fbg::ui
