// Construction of the main dialog's controls and their layout: graph area on
// top, the readings list below it, two rows of sixteen channel boxes, then the
// control panel whose last line is the status line.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/protocol.h"
#include "ui/float_edit/field_width.h"
#include "ui/float_edit/float_edit.h"
#include "ui/graph/graph_view.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/find_control.h"
#include "ui/main_dialog/record_state_text.h"

namespace fbg::ui {

namespace {

// Small enough that the whole window fits a 1280 x 720 screen with a task
// bar; the graph and the list take every pixel more the window is given.
constexpr int kGraphMinHeight = 150;
constexpr int kListMinHeight = 100;
constexpr int kChannelBoxesPerRow = 16;
constexpr int kShortEditWidth = 60;
constexpr int kStatusMinWidth = 260;

// The widest text each field can be given, so that none loses a digit.
// A range edge with the four decimals of single-sensor ranging, below zero
// with a physical quantity.
constexpr const char* kWidestRange = "-9999999.0000";
constexpr const char* kWidestBoundary = "-99999.00";
constexpr const char* kWidestPort = "65535";
constexpr const char* kWidestAddress = "255.255.255.255";
constexpr const char* kWidestRate = "1000.000";
constexpr const char* kWidestThreshold = "1000000";
constexpr const char* kWidestCalibration = "-100000.000";
constexpr const char* kWidestPassCount = "2147483647";
constexpr const char* kWidestStatusCode = "FFFF";
// The first start's size on a large screen; a smaller screen cuts it to its
// free area (PlaceAtStart).
constexpr int kInitialWidth = 1400;
constexpr int kInitialHeight = 900;

template <typename T, typename... Args>
T* Make(int id, Args&&... args) {
  T* w = new T(std::forward<Args>(args)...);
  SetControlId(w, id);
  return w;
}

QLabel* Label(const QString& text) { return new QLabel(text); }

// A row of controls from left to right, with a stretch at the end so the row
// keeps its natural widths.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  row->addStretch(1);
  return row;
}

}  // namespace

void CCorvexDlg::BuildControls() {
  setWindowTitle(tr(kWindowTitle));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);

  auto* root = new QVBoxLayout(this);
  root->addWidget(BuildGraphAndList(), 1);
  root->addWidget(BuildChannelBoxes());
  root->addWidget(BuildControlPanel());
  root->addWidget(BuildModbusGroup());
  resize(kInitialWidth, kInitialHeight);
}

QWidget* CCorvexDlg::BuildGraphAndList() {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);

  graphArea_ = Make<QGroupBox>(ids::kGraphArea);
  auto* graphLayout = new QVBoxLayout(graphArea_);
  graphLayout->setContentsMargins(2, 2, 2, 2);
  graph_ = new GraphView;
  graph_->setMinimumHeight(kGraphMinHeight);
  graphLayout->addWidget(graph_);
  column->addWidget(graphArea_, 3);

  list_ = Make<ReadingsList>(ids::kReadingsList);
  list_->setMinimumHeight(kListMinHeight);
  column->addWidget(list_, 2);
  return holder;
}

QWidget* CCorvexDlg::BuildChannelBoxes() {
  auto* holder = new QWidget;
  auto* grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int c = 0; c < kChannelCount; ++c) {
    const QString caption = tr("通道%1").arg(QString::asprintf("%02d", c + 1));
    channelBoxes_[c] = Make<QCheckBox>(ids::kChannelBoxes[c], caption);
    grid->addWidget(channelBoxes_[c], c / kChannelBoxesPerRow, c % kChannelBoxesPerRow);
  }
  hideAllChannels_ = Make<QPushButton>(ids::kHideAllChannels, tr("取消所有通道"));
  hideAllChannels_->setAutoDefault(false);
  grid->addWidget(hideAllChannels_, 0, kChannelBoxesPerRow, 2, 1);
  return holder;
}

QWidget* CCorvexDlg::BuildControlPanel() {
  auto* panel = Make<QGroupBox>(ids::kControlPanel);
  auto* rows = new QVBoxLayout(panel);

  // Graph range.
  yMinEdit_ = Make<CFloatEdit>(ids::kGraphYMin);
  yMaxEdit_ = Make<CFloatEdit>(ids::kGraphYMax);
  setRange_ = Make<QPushButton>(ids::kSetRange, tr("设置范围"));
  resetRange_ = Make<QPushButton>(ids::kResetRange, tr("恢复初始值"));
  autoRange_ = Make<QCheckBox>(ids::kAutoRange, tr("自动调整座标"));
  rangeBoundary_ = Make<CFloatEdit>(ids::kRangeBoundary);
  for (QLineEdit* e : {static_cast<QLineEdit*>(yMinEdit_), static_cast<QLineEdit*>(yMaxEdit_)}) {
    FixWidthForText(e, QString::fromLatin1(kWidestRange));
  }
  FixWidthForText(rangeBoundary_, QString::fromLatin1(kWidestBoundary));

  // Link.
  serialRadio_ = Make<QRadioButton>(ids::kSerialRadio, tr("串口"));
  udpRadio_ = Make<QRadioButton>(ids::kUdpRadio, QStringLiteral("UDP"));
  serialPort_ = Make<QComboBox>(ids::kSerialPort);
  // Any device path, a pseudo-terminal too, can be typed.
  serialPort_->setEditable(true);
  serialPort_->setInsertPolicy(QComboBox::NoInsert);
  serialPort_->setMinimumContentsLength(12);
  auto* ipLabel = Make<QLabel>(ids::kIpLabel, QStringLiteral("IP:"));
  sourceAddress_ = Make<QLineEdit>(ids::kSourceAddress);
  FixWidthForText(sourceAddress_, QString::fromLatin1(kWidestAddress));
  receivePort_ = Make<CFloatEdit>(ids::kReceivePort);
  FixWidthForText(receivePort_, QString::fromLatin1(kWidestPort));
  sendPort_ = Make<QLineEdit>(ids::kSendPort);
  FixWidthForText(sendPort_, QString::fromLatin1(kWidestPort));
  baudRate_ = Make<QComboBox>(ids::kBaudRate);
  baudRate_->addItems({"19200", "115200", "921600"});
  protocol_ = Make<QComboBox>(ids::kProtocol);
  // Item i is protocol version i.
  for (const ProtocolLayout& p : kProtocols) {
    protocol_->addItem(QString::fromLatin1(p.name.data(), static_cast<qsizetype>(p.name.size())));
  }
  openClose_ = Make<QPushButton>(ids::kOpenClose, tr("打开"));
  wavelengthMode_ = Make<QPushButton>(ids::kWavelengthModeButton, tr("波长模式"));
  spectrumMode_ = Make<QPushButton>(ids::kSpectrumModeButton, tr("光谱模式"));

  // Recording and export.
  saveData_ = Make<QCheckBox>(ids::kSaveData, tr("保存数据"));
  saveFolder_ = Make<QLineEdit>(ids::kSaveFolder);
  saveFolder_->setMinimumWidth(kStatusMinWidth);
  chooseRecordFile_ = Make<QPushButton>(ids::kChooseRecordFile, tr("路径..."));
  saveFrequency_ = Make<QLineEdit>(ids::kSaveFrequency);
  FixWidthForText(saveFrequency_, QString::fromLatin1(kWidestRate));
  fixedColumns_ = Make<QCheckBox>(ids::kFixedColumns, tr("每行固定列"));
  writeImmediately_ = Make<QCheckBox>(ids::kWriteImmediately, tr("数据立即写入文件"));
  exportColumns_ = Make<QPushButton>(ids::kExportColumns, tr("列式保存波长..."));

  // Monitoring and display options.
  jumpMonitorBox_ = Make<QCheckBox>(ids::kJumpMonitor, tr("跳变监测(pm):"));
  jumpThreshold_ = Make<CFloatEdit>(ids::kJumpThreshold);
  FixWidthForText(jumpThreshold_, QString::fromLatin1(kWidestThreshold));
  changeLog_ = Make<QPushButton>(ids::kChangeLog, tr("监测日志..."));
  refreshSpeed_ = Make<QComboBox>(ids::kRefreshSpeed);
  refreshSpeed_->addItems({"1", "2", "4", "8", "16"});
  singleSensor_ = Make<QCheckBox>(ids::kSingleSensor, tr("单传感器模式"));
  selectedChannel_ = Make<QComboBox>(ids::kSelectedChannel);
  for (int c = 1; c <= kChannelCount; ++c) selectedChannel_->addItem(QString::number(c));
  selectedSensor_ = Make<QComboBox>(ids::kSelectedSensor);
  for (int s = 1; s <= kSensorsPerChannel; ++s) selectedSensor_->addItem(QString::number(s));
  compactList_ = Make<QCheckBox>(ids::kCompactList, tr("波长极简显示"));
  refreshOnData_ = Make<QCheckBox>(ids::kRefreshOnData, tr("收到数据才刷新"));
  drawPhysical_ = Make<QCheckBox>(ids::kDrawPhysical, tr("画物理量曲线"));
  windowMatching_ = Make<QCheckBox>(ids::kWindowMatching, tr("用波长范围匹配"));
  autoStart_ = Make<QCheckBox>(ids::kAutoStart, tr("启动自动打开"));
  dynamicTracking_ = Make<QCheckBox>(ids::kDynamicTracking, tr("通道内波长动态跟踪"));
  curveRefresh_ = Make<QCheckBox>(ids::kCurveRefresh, tr("刷新曲线"));
  // Its caption and the languages' names read the same in every language, so
  // that whoever starts in the wrong one finds the way back.
  language_ = Make<QComboBox>(ids::kLanguage);
  language_->addItem(tr("跟随桌面"), QString());
  language_->addItem(QStringLiteral("中文"), QStringLiteral("zh"));
  language_->addItem(QStringLiteral("English"), QStringLiteral("en"));
  // Items in the order of XAxisKind.
  xAxis_ = Make<QComboBox>(ids::kXAxis);
  xAxis_->addItems({tr("样本序号"), tr("距今秒数"), tr("时钟时间")});

  // Automatic configuration.
  auto* autoGroup = new QGroupBox(tr("自动配置"));
  autoHalfWidth_ = Make<CFloatEdit>(ids::kAutoHalfWidth);
  autoInitialValue_ = Make<CFloatEdit>(ids::kAutoInitialValue);
  autoCoefficient_ = Make<CFloatEdit>(ids::kAutoCoefficient);
  for (CFloatEdit* e : {autoHalfWidth_, autoInitialValue_, autoCoefficient_}) {
    FixWidthForText(e, QString::fromLatin1(kWidestCalibration));
  }
  autoConfigure_ = Make<QPushButton>(ids::kAutoConfigure, tr("配置"));
  zeroSensors_ = Make<QPushButton>(ids::kZeroSensors, tr("归零"));
  sensorConfig_ = Make<QPushButton>(ids::kSensorConfig, tr("传感配置..."));
  autoGroup->setLayout(
      Row({Label(tr("波长间隔(pm):")), autoHalfWidth_, Label(tr("初始物理量:")), autoInitialValue_,
           Label(tr("系数:")), autoCoefficient_, autoConfigure_, zeroSensors_, sensorConfig_}));

  // Status line.
  // Read-only but enabled, so that a long text can be scrolled, selected and
  // copied; its start is shown and the whole of it is the tooltip.
  statusText_ = Make<QLineEdit>(ids::kStatusText);
  statusText_->setReadOnly(true);
  statusText_->setMinimumWidth(kStatusMinWidth);
  connect(statusText_, &QLineEdit::textChanged, statusText_, [this](const QString& text) {
    statusText_->setToolTip(text);
    statusText_->setCursorPosition(0);
  });
  clock_ = Make<QLabel>(ids::kClock);
  passCounter_ = Make<QLineEdit>(ids::kPassCounter);
  passCounter_->setReadOnly(true);
  passCounter_->setAlignment(Qt::AlignRight);
  FixWidthForText(passCounter_, QString::fromLatin1(kWidestPassCount));
  receiveField_ = Make<QLineEdit>(ids::kReceiveField);
  receiveField_->setReadOnly(true);
  receiveField_->setFixedWidth(kShortEditWidth);
  statusCode_ = Make<QLineEdit>(ids::kStatusCode);
  FixWidthForText(statusCode_, QString::fromLatin1(kWidestStatusCode));
  deviceMode_ = Make<QLabel>(ids::kDeviceModeLabel, tr("波长模式"));
  receiveCounter_ = Make<QLabel>(ids::kReceiveCounter);
  receiveCounter_->setMinimumWidth(kShortEditWidth);
  // Shows the recording's state: room for the usual text, the whole of it in
  // the tooltip, so that a long one never widens the window.
  spareLabel_ = Make<QLabel>(ids::kSpareLabel);
  spareLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  spareLabel_->setMinimumWidth(
      spareLabel_->fontMetrics().horizontalAdvance(TypicalRecordStateText()));

  rows->addLayout(Row({Label(tr("Y轴最小值:")), yMinEdit_, Label(tr("Y轴最大值:")), yMaxEdit_,
                       setRange_, resetRange_, autoRange_, Label(tr("边界调整:")), rangeBoundary_,
                       Label(tr("时间坐标:")), xAxis_}));
  rows->addLayout(
      Row({serialRadio_, udpRadio_, serialPort_, ipLabel, sourceAddress_, Label(tr("收端口:")),
           receivePort_, Label(tr("发端口:")), sendPort_, Label(tr("波特率:")), baudRate_,
           Label(tr("协议:")), protocol_, openClose_, wavelengthMode_, spectrumMode_}));
  rows->addLayout(Row({saveData_, Label(tr("保存目录:")), saveFolder_, chooseRecordFile_,
                       Label(tr("数据保存频率(Hz):")), saveFrequency_, fixedColumns_,
                       writeImmediately_, exportColumns_}));
  rows->addLayout(Row({jumpMonitorBox_, jumpThreshold_, changeLog_, Label(tr("刷新速度:")),
                       refreshSpeed_, singleSensor_, Label(tr("通道:")), selectedChannel_,
                       Label(tr("传感器:")), selectedSensor_}));
  rows->addLayout(
      Row({compactList_, refreshOnData_, drawPhysical_, windowMatching_, autoStart_,
           dynamicTracking_, curveRefresh_, Label(QStringLiteral("语言/Language:")), language_}));
  rows->addWidget(autoGroup);
  // The status text takes whatever the row leaves.
  auto* statusRow =
      Row({statusText_, clock_, passCounter_, Label(tr("接收:")), receiveField_, Label(tr("状态:")),
           statusCode_, deviceMode_, receiveCounter_, spareLabel_});
  statusRow->setStretch(0, 1);
  statusRow->setStretch(statusRow->count() - 1, 0);
  rows->addLayout(statusRow);

  // 1017 is the one default button: Enter in a field, a box or a list opens
  // or closes the link. A focused push button takes Enter itself
  // (keyPressEvent), without becoming the default on the way.
  for (QPushButton* b : panel->findChildren<QPushButton*>()) b->setAutoDefault(false);
  openClose_->setDefault(true);
  return panel;
}

QWidget* CCorvexDlg::BuildModbusGroup() {
  modbusGroup_ = new QGroupBox(QStringLiteral("ModbusTCP"));
  modbusEnable_ = Make<QCheckBox>(ids::kModbusEnable, tr("启用"));
  modbusImportantFirst_ = Make<QCheckBox>(ids::kModbusImportantFirst, tr("重要数据优先"));
  modbusAddress_ = Make<QComboBox>(ids::kModbusAddress);
  modbusAddress_->setEditable(true);
  modbusAddress_->setInsertPolicy(QComboBox::NoInsert);
  auto* addressLabel = Make<QLabel>(ids::kModbusAddressLabel, QStringLiteral("IP:"));
  modbusPort_ = Make<QLineEdit>(ids::kModbusPort);
  modbusGroup_->setLayout(Row({modbusEnable_, modbusImportantFirst_, addressLabel, modbusAddress_,
                               Label(tr("端口:")), modbusPort_}));
  // No Modbus service exists; the group only keeps its settings.
  modbusGroup_->setVisible(false);
  return modbusGroup_;
}

}  // namespace fbg::ui
