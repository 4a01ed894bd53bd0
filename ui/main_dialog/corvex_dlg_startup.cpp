// The start-up sequence: every control and shared value put into its initial
// state, the saved options restored from config.ini.

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include "link/modbus_group.h"
#include "link/serial_port_list.h"
#include "settings/config_access.h"
#include "settings/dialog_settings.h"
#include "ui/float_edit/float_edit.h"
#include "ui/graph/graph_range.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/edit_number.h"
#include "ui/main_dialog/window_place.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kStartupRateIndex = 4;  // "16"
constexpr const char* kStartupSaveFrequency = "1";
constexpr const char* kStartupReceivePort = "7070";
constexpr const char* kStartupHalfWidth = "2000";
constexpr const char* kStartupInitialValue = "0";
constexpr const char* kStartupCoefficient = "0.1";
constexpr const char* kLoopbackAddress = "127.0.0.1";
// Room for the window manager's title bar and borders, which are not known
// before the window is shown.
const QMargins kWindowFrameAllowance(4, 32, 4, 4);

// A stored selection index outside the box leaves the box without one.
void RestoreSelection(QComboBox* box, int index) {
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

QString DeviceModeText(int32_t mode) {
  return mode == kSpectrumMode ? CCorvexDlg::tr("光谱模式") : CCorvexDlg::tr("波长模式");
}

}  // namespace

void CCorvexDlg::OnInitDialog() {
  // 2. Fastest refresh speed until the saved one is applied.
  tables_.modes.TrendDivisor.store(kTrendDivisors[kStartupRateIndex], kRelaxed);
  refreshSpeed_->setCurrentIndex(kStartupRateIndex);
  options_.GraphXSpan = kStartupGraphXSpan;
  // 3.
  clockTimer_.start();
  ClockTick();
  // 5.
  options_.SelectedChannel = 0;
  selectedChannel_->setCurrentIndex(0);
  options_.SelectedSensor = 0;
  selectedSensor_->setCurrentIndex(0);
  // 7. The recording options start on.
  tables_.modes.WindowMatching.store(1, kRelaxed);
  windowMatching_->setChecked(true);
  fixedColumns_->setChecked(true);
  writeImmediately_->setChecked(true);
  OnFixedColumns(true);
  OnWriteImmediately(true);
  // 8.
  list_->RebuildLayout(options_.CompactList);
  // 9.
  configPath_ = ConfigPath();
  ResetAllWithRows();
  LoadAlarmLimits();
  const DialogSettings saved = LoadDialogSettings(configPath_);
  RestoreLanguageChoice();
  PlaceAtStart(saved);
  SetGraphShare(saved.graphShare);
  graphShareToSave_ = saved.graphShare > 0;
  // 10.
  FillModbusAddresses(saved.modbusIp);
  // 11, 12.
  const RangeTexts defaults = DefaultRange(options_);
  ShowRange(defaults.yMin, defaults.yMax);
  const RangeTexts restored = RestoreSavedRange(options_, saved.graphYMin, saved.graphYMax);
  ShowRange(restored.yMin, restored.yMax);
  // 13.
  saveFrequency_->setText(QString::fromLatin1(kStartupSaveFrequency));
  compactList_->setChecked(options_.CompactList);
  // 14.
  drawPhysical_->setChecked(saved.drawPhysicalValue != 0);
  options_.DrawPhysical = drawPhysical_->isChecked();
  // 15.
  singleSensor_->setChecked(saved.singleSensor != 0);
  OnSingleSensor();
  // 16.
  autoRange_->setChecked(saved.autoRange != 0);
  options_.AutoRange = autoRange_->isChecked();
  options_.XAxis = XAxisOfIndex(saved.xAxis);
  xAxis_->setCurrentIndex(static_cast<int>(options_.XAxis));
  modbusImportantFirst_->setChecked(saved.importantFirst != 0);
  // 17.
  RestoreSelection(baudRate_, saved.baudIndex);
  // 18.
  options_.RangeBoundary = saved.rangeAdjust;
  rangeBoundary_->setText(RangeBoundaryText(saved.rangeAdjust));
  modbusPort_->setText(IntText(saved.modbusTcpPort).ToQString());
  // 19.
  receivePort_->setText(QString::fromLatin1(kStartupReceivePort));
  // 20. "MODBUSTCP" goes with the automatic opening (RestoreAutoStart).
  // 21.
  RestoreSelection(protocol_, saved.protocolIndex);
  // 22.
  RestoreSelection(refreshSpeed_, saved.rateIndex);
  if (refreshSpeed_->currentIndex() >= 0) OnRefreshSpeed();
  // 23. The automatic opening needs the port list and the link controls in
  // their start-up states: done after the sequence (RestoreAutoStart).
  // 24.
  refreshOnData_->setChecked(true);
  // 25.
  autoHalfWidth_->setText(QString::fromLatin1(kStartupHalfWidth));
  autoInitialValue_->setText(QString::fromLatin1(kStartupInitialValue));
  autoCoefficient_->setText(QString::fromLatin1(kStartupCoefficient));
  // 26.
  serialRadio_->setChecked(true);
  OnSerialRadio();
  // 27.
  for (int c = 0; c < kChannelCount; ++c) {
    channelBoxes_[c]->setChecked(true);
    options_.ChannelShown[c] = 1;
  }
  curveRefresh_->setChecked(true);
  options_.CurveRefresh = true;
  // 29.
  tables_.modes.LinkKind.store(kLinkSerial, kRelaxed);
  deviceMode_->setText(DeviceModeText(tables_.modes.DeviceMode.load(kRelaxed)));
  // 30.
  tables_.modes.JumpThreshold.store(kDefaultJumpThreshold, kRelaxed);
  jumpThreshold_->setText(IntText(kDefaultJumpThreshold).ToQString());
  // 31.
  FillSerialPorts();

  // Fields that only show what the station writes into them. The status text
  // stays enabled (read-only) so that it can be scrolled and copied.
  passCounter_->setEnabled(false);
  statusCode_->setEnabled(false);
  sendPort_->setEnabled(false);
  ShowLinkState();

  RestoreAutoStart(saved);
}

void CCorvexDlg::PlaceAtStart(const DialogSettings& saved) {
  const QRect stored(saved.windowX, saved.windowY, saved.windowWidth, saved.windowHeight);
  const bool haveStored = saved.windowWidth > 0 && saved.windowHeight > 0;
  QScreen* screen = haveStored ? QGuiApplication::screenAt(stored.center()) : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect place = PlaceWindow(haveStored ? stored : QRect(), screen->availableGeometry(),
                                  minimumSizeHint(), size(), kWindowFrameAllowance);
  resize(place.size());
  // Without a stored place the window is centred when shown.
  if (haveStored) move(place.topLeft());
}

void CCorvexDlg::RestoreAutoStart(const DialogSettings& saved) {
  // Without "AUTOSTART" the link controls keep their start-up states, and so
  // does the hidden Modbus group, whatever the file says.
  if (saved.autoStart == 0) {
    autoStart_->setChecked(false);
    return;
  }
  autoStart_->setChecked(true);
  // The link of the last close, set as the operator would set it.
  if (saved.linkKind == kLinkUdp) {
    udpRadio_->setChecked(true);
    OnUdpRadio();
  }
  // No saved name (a file from before the name was kept): item 0 stays.
  if (!saved.portName.empty()) {
    const QString name = QString::fromStdString(saved.portName);
    const int found = serialPort_->findText(name);
    if (found >= 0) {
      serialPort_->setCurrentIndex(found);
    } else {
      // A path that is not listed (a pseudo-terminal, an unplugged adapter)
      // stands in the box as if typed.
      serialPort_->setCurrentIndex(-1);
      serialPort_->setEditText(name);
    }
  }
  receivePort_->setText(IntText(saved.udpPort).ToQString());
  if (saved.modbusTcp != 0) {
    modbusEnable_->setChecked(true);
    OnModbusEnable();
  }
  // Opened once the window is up, so that whatever the opening reports (a
  // message box, a status text) is shown over a visible window.
  QTimer::singleShot(0, this, &CCorvexDlg::AutoStartLink);
}

void CCorvexDlg::AutoStartLink() {
  if (destroyed_ || link_->Phase() != LinkPhase::Closed) return;
  OnOpenClose();
}

void CCorvexDlg::FillSerialPorts() {
  std::vector<std::string> names;
  if (!ListSerialPorts(names)) names = FallbackSerialPorts();
  serialPort_->clear();
  for (const std::string& name : names) serialPort_->addItem(QString::fromStdString(name));
  serialPort_->setCurrentIndex(serialPort_->count() > 0 ? 0 : -1);
}

void CCorvexDlg::FillModbusAddresses(const std::string& savedAddress) {
  modbusAddress_->clear();
  const std::vector<std::string> choices = ModbusAddressChoices();
  if (choices.empty()) modbusAddress_->addItem(QString::fromLatin1(kLoopbackAddress));
  for (const std::string& a : choices) modbusAddress_->addItem(QString::fromStdString(a));
  if (!savedAddress.empty()) modbusAddress_->setEditText(QString::fromStdString(savedAddress));
}

}  // namespace fbg::ui
