// Construction, destruction and the wiring of every control to its handler.

#include "ui/main_dialog/corvex_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/float_edit/float_edit.h"
#include "ui/graph/graph_view.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::ui {

CCorvexDlg::CCorvexDlg(Tables& tables, UserPrompts* prompts, QWidget* parent)
    : QDialog(parent),
      tables_(tables),
      ownPrompts_(prompts == nullptr ? std::make_unique<QtUserPrompts>() : nullptr),
      prompts_(prompts != nullptr ? prompts : ownPrompts_.get()) {
  BuildControls();
  CreateJumpMonitor();
  link_ = std::make_unique<LinkController>(tables_, *this, JumpObserver());
  CreateSampling();
  CreateRecorder();
  CreatePublishing();
  CreateAlarms();

  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(kRefreshPeriodMs);
  connect(&refreshTimer_, &QTimer::timeout, this, &CCorvexDlg::RefreshPass);
  clockTimer_.setInterval(kClockPeriodMs);
  connect(&clockTimer_, &QTimer::timeout, this, &CCorvexDlg::ClockTick);

  // Handlers listen to user actions only (clicked, activated): a state set by
  // code raises no notification, so start-up below triggers none of them.
  ConnectHandlers();
  OnInitDialog();
}

CCorvexDlg::~CCorvexDlg() { OnDestroy(); }

void CCorvexDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    OnEscape();
    return;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter) {
    QWidget* focus = focusWidget();
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
      if (button->isEnabled()) button->click();
      return;
    }
    if (EnterInEdit(focus)) return;
  }
  QDialog::keyPressEvent(event);
}

bool CCorvexDlg::EnterInEdit(QWidget* focus) {
  // An editable box passes its focus to its line edit; both count as the box.
  if (focus != nullptr && qobject_cast<QComboBox*>(focus->parentWidget()) != nullptr) {
    focus = focus->parentWidget();
  }
  // The link's own fields open the link, as before, but never close it: a
  // typing slip must not stop acquisition and recording.
  if (focus == receivePort_ || focus == sourceAddress_ || focus == serialPort_) {
    if (link_->Phase() == LinkPhase::Closed && openClose_->isEnabled()) openClose_->click();
    return true;
  }
  const bool edit =
      qobject_cast<QLineEdit*>(focus) != nullptr ||
      (qobject_cast<QComboBox*>(focus) != nullptr && static_cast<QComboBox*>(focus)->isEditable());
  if (!edit) return false;
  if (focus == yMinEdit_ || focus == yMaxEdit_ || focus == rangeBoundary_) {
    if (setRange_->isEnabled()) setRange_->click();
  } else if (focus == jumpThreshold_) {
    OnJumpThresholdEdited();
  }
  // Every other field (the rate, the save path, the calibration numbers) is
  // read where it is used: Enter only confirms the typing.
  return true;
}

void CCorvexDlg::ConnectHandlers() {
  auto onClick = [this](QAbstractButton* b, void (CCorvexDlg::*handler)()) {
    connect(b, &QAbstractButton::clicked, this, handler);
  };
  // Link.
  onClick(openClose_, &CCorvexDlg::OnOpenClose);
  onClick(serialRadio_, &CCorvexDlg::OnSerialRadio);
  onClick(udpRadio_, &CCorvexDlg::OnUdpRadio);
  // Only typing makes the IP field a sender filter (textEdited: not setText).
  connect(sourceAddress_, &QLineEdit::textEdited, this,
          [this] { sourceAddressFromSender_ = false; });
  connect(wavelengthMode_, &QPushButton::clicked, this, [this] { OnDeviceCommand(false); });
  connect(spectrumMode_, &QPushButton::clicked, this, [this] { OnDeviceCommand(true); });
  onClick(modbusEnable_, &CCorvexDlg::OnModbusEnable);

  // Recording and export.
  onClick(saveData_, &CCorvexDlg::OnSaveData);
  onClick(chooseRecordFile_, &CCorvexDlg::OnChooseRecordFile);
  onClick(exportColumns_, &CCorvexDlg::OnExportColumns);
  onClick(openRecording_, &CCorvexDlg::OnOpenRecording);
  connect(fixedColumns_, &QCheckBox::clicked, this, [this](bool on) { OnFixedColumns(on); });
  connect(writeImmediately_, &QCheckBox::clicked, this,
          [this](bool on) { OnWriteImmediately(on); });

  // Monitoring and calibration.
  onClick(jumpMonitorBox_, &CCorvexDlg::OnJumpMonitor);
  // Follows every change of the text, typed or set, as the threshold is
  // read nowhere else.
  connect(jumpThreshold_, &QLineEdit::textChanged, this, &CCorvexDlg::OnJumpThresholdEdited);
  onClick(changeLog_, &CCorvexDlg::OnShowChangeLog);
  onClick(autoConfigure_, &CCorvexDlg::OnAutoConfigure);
  onClick(zeroSensors_, &CCorvexDlg::OnZeroSensors);
  onClick(sensorConfig_, &CCorvexDlg::OnSensorConfig);
  onClick(autoStart_, &CCorvexDlg::OnAutoStart);

  // Display options and range commands.
  onClick(singleSensor_, &CCorvexDlg::OnSingleSensor);
  onClick(compactList_, &CCorvexDlg::OnCompactList);
  for (int c = 0; c < kChannelCount; ++c) {
    connect(channelBoxes_[c], &QCheckBox::clicked, this, [this, c] { OnChannelBox(c); });
  }
  onClick(hideAllChannels_, &CCorvexDlg::OnHideAllChannels);
  onClick(showAllChannels_, &CCorvexDlg::OnShowAllChannels);
  connect(refreshSpeed_, &QComboBox::activated, this, &CCorvexDlg::OnRefreshSpeed);
  connect(selectedChannel_, &QComboBox::activated, this,
          [this](int index) { options_.SelectedChannel = index; });
  connect(selectedSensor_, &QComboBox::activated, this,
          [this](int index) { options_.SelectedSensor = index; });
  onClick(drawPhysical_, &CCorvexDlg::OnDrawPhysical);
  connect(windowMatching_, &QCheckBox::clicked, this, [this](bool on) {
    tables_.modes.WindowMatching.store(on ? 1 : 0, std::memory_order_relaxed);
  });
  connect(dynamicTracking_, &QCheckBox::clicked, this, [this](bool on) {
    tables_.modes.DynamicTracking.store(on ? 1 : 0, std::memory_order_relaxed);
  });
  connect(curveRefresh_, &QCheckBox::clicked, this,
          [this](bool on) { options_.CurveRefresh = on; });
  connect(language_, &QComboBox::activated, this, &CCorvexDlg::OnLanguageChosen);
  connect(graph_, &GraphView::DisplayPausedChanged, this, &CCorvexDlg::OnDisplayPausedChanged);
  connect(graph_, &GraphView::SaveImageRequested, this, &CCorvexDlg::OnSaveGraphImage);
  connect(graph_, &GraphView::SaveDataRequested, this, &CCorvexDlg::OnSaveGraphData);
  connect(graph_, &GraphView::ViewChanged, this,
          [this](const GraphViewport& view) { options_.View = view; });
  connect(graph_, &GraphView::ApplyViewRangeRequested, this, &CCorvexDlg::OnApplyViewRange);
  connect(graph_, &GraphView::LegendLineClicked, this, &CCorvexDlg::OnLegendLineClicked);
  connect(xAxis_, &QComboBox::activated, this, &CCorvexDlg::OnXAxisChosen);
  onClick(setRange_, &CCorvexDlg::OnSetRange);
  onClick(resetRange_, &CCorvexDlg::OnResetRange);
  // 1016, 1042, 1058 selections and 1023, 1025, 1032 clicks need no action:
  // they are read where they are needed.
}

}  // namespace fbg::ui
