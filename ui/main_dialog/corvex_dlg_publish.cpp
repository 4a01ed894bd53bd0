// Publishing the readings to an MQTT broker: the button "网络发布..." and the
// check box "发布到MQTT" beside the recording controls, and the publisher's
// state in the status line. The sampling and the network run on threads of
// their own (WindowSampling); the window only starts, stops and reads.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "settings/mqtt_settings.h"
#include "ui/main_dialog/core_texts.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/edit_number.h"
#include "ui/main_dialog/find_control.h"
#include "ui/main_dialog/publish_dialog.h"
#include "ui/main_dialog/publish_state_text.h"
#include "ui/main_dialog/window_sampling.h"

namespace fbg::ui {

namespace {
constexpr const char* kSettingsCaption = QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "网络发布...");
constexpr const char* kPublishCaption = QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "发布到MQTT");
constexpr const char* kCannotPublishText =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "无法开始发布: ");
constexpr const char* kStillStoppingText =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "上次的发布仍在结束, 请稍候.");
}  // namespace

void CCorvexDlg::CreatePublishing() {
  publishSettings_ = new QPushButton(tr(kSettingsCaption), this);
  publishSettings_->setObjectName(QStringLiteral("publishSettings"));
  publishSettings_->setAutoDefault(false);
  publish_ = new QCheckBox(tr(kPublishCaption), this);
  publish_->setObjectName(QStringLiteral("publish"));
  // On the recording page, after the column-wise export.
  if (QBoxLayout* row = LayoutHolding(exportColumns_->parentWidget()->layout(), exportColumns_)) {
    const int at = row->indexOf(exportColumns_) + 1;
    row->insertWidget(at, publishSettings_);
    row->insertWidget(at + 1, publish_);
  }
  // In the line of states, wide enough for a long text: a longer one (a
  // reason) is in the tooltip and never widens the window.
  publishState_ = new QLabel(this);
  publishState_->setObjectName(QStringLiteral("publishState"));
  AddStateField(publishState_, TypicalPublishStateText());
  publishState_->hide();

  connect(publishSettings_, &QPushButton::clicked, this, &CCorvexDlg::OnPublishSettings);
  connect(publish_, &QCheckBox::clicked, this, &CCorvexDlg::OnPublish);
}

void CCorvexDlg::OnPublishSettings() {
  // Window-modal without a nested event loop: nothing here waits for it.
  auto* dialog = new CPublishDlg(configPath_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void CCorvexDlg::OnPublish(bool on) {
  if (!on) {
    sampling_->StopPublishing();
    EnableSamplingControls();
    ShowPublishingState();
    return;
  }
  if (!sampling_->PublishingStopped()) {
    publish_->setChecked(false);
    Prompts().ShowMessage(this, tr(kStillStoppingText));
    return;
  }
  PublishConfig given;
  given.sensorTable = &tables_.sensors;
  const Result<PublishConfig> config = PublishConfigFrom(LoadMqttSettings(configPath_), given);
  const Status started = config
                             ? sampling_->StartPublishing(*config, ReadEditNumber(saveFrequency_),
                                                          everyFrame_->isChecked())
                             : Status(config.GetProblem());
  EnableSamplingControls();
  if (!started) {
    publish_->setChecked(false);
    Prompts().ShowMessage(this, sampling_->PublishingStopped()
                                    ? tr(kCannotPublishText) + ShownText(started.Reason())
                                    : tr(kStillStoppingText));
    return;
  }
  publishState_->show();
  ShowPublishingState();
}

void CCorvexDlg::ShowPublishingState() {
  if (!sampling_ || publishState_->isHidden()) return;
  PublisherStatus status = sampling_->PublishingStatus();
  // The reason, in the library's and the system's words, can be long: it is
  // in the tooltip.
  publishState_->setToolTip(PublishStateText(status));
  status.reason.clear();
  publishState_->setText(PublishStateText(status));
}

}  // namespace fbg::ui
