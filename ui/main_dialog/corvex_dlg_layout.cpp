// Construction of the main dialog's controls and their layout. The plot gets
// the room: the graph and the readings list share a splitter that takes every
// pixel the rest leaves; the 32 channel boxes fold away behind one toggle;
// the controls sit on pages chosen by tabs, in a panel that folds to the line
// of its tabs; the two status lines below stay in view at every size.

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

#include "core/protocol.h"
#include "ui/float_edit/field_width.h"
#include "ui/float_edit/float_edit.h"
#include "ui/graph/graph_view.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/find_control.h"
#include "ui/main_dialog/link_state_mark.h"
#include "ui/main_dialog/publish_state_text.h"
#include "ui/main_dialog/record_state_text.h"

namespace fbg::ui {

namespace {

// Small enough that the whole window fits a 1280 x 720 screen with a task
// bar; the graph and the list take every pixel more the window is given.
constexpr int kGraphMinHeight = 150;
constexpr int kListMinHeight = 100;
constexpr int kChannelBoxesPerRow = 16;
// The graph's share of the splitter, per mille, until one is saved.
constexpr int kDefaultGraphShare = 700;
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

// The control panel's pages, in the order of their tabs.
constexpr std::array kPanelPageCaptions = {
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "显示"),
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "连接"),
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "记录"),
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "监测与配置"),
};

constexpr const char* kResetRangeTip = QT_TRANSLATE_NOOP(
    "fbg::ui::CCorvexDlg", "恢复初始的Y轴范围, 并清空曲线和列表中已收到的数据, 重新读入传感器参数");
constexpr const char* kSaveFolderTip = QT_TRANSLATE_NOOP(
    "fbg::ui::CCorvexDlg",
    "记录文件的路径; 填一个文件夹(或以 / 结尾), 记录写入其中的 fbg-年月日-时分秒.csv");
constexpr const char* kOpenRecordingTip = QT_TRANSLATE_NOOP(
    "fbg::ui::CCorvexDlg", "在曲线区显示一个记录文件(及其轮转的文件), 连接和记录照常进行");
constexpr const char* kChannelToggleTip =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "显示或收起32个通道的勾选框");
constexpr const char* kPanelToggleTip =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "展开或收起控制面板");
constexpr const char* kPassCounterTip =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "打开连接以来的刷新次数");
constexpr const char* kStatusCodeTip =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "解调仪上报的状态字(十六进制)");
constexpr const char* kDeviceModeTip =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "解调仪当前的工作模式");
constexpr const char* kLinkStateTip = QT_TRANSLATE_NOOP(
    "fbg::ui::CCorvexDlg", "连接状态: 接收中, 无数据(已打开但没有数据), 已关闭, 设备断开");
constexpr const char* kHoldMarkText = QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "暂停");
constexpr int kLinkMarkSize = 12;
constexpr int kStateFieldSlack = 8;
// Between the device's mode and the next label, which would otherwise read as one text.
constexpr int kStatusGroupGap = 12;
constexpr const char* kReceiveCounterTip =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "打开连接以来收到的数据包数");

template <typename T, typename... Args>
T* Make(int id, Args&&... args) {
  T* w = new T(std::forward<Args>(args)...);
  SetControlId(w, id);
  return w;
}

QLabel* Label(const QString& text) { return new QLabel(text); }

// A page of the control panel: rows of controls, top-aligned.
QWidget* Page(std::initializer_list<QLayout*> rows) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(4, 2, 4, 2);
  for (QLayout* row : rows) column->addLayout(row);
  column->addStretch(1);
  return page;
}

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
  QWidget* channels = BuildChannelBoxes();
  root->addWidget(channels);
  root->addWidget(BuildControlPanel());
  root->addWidget(BuildModbusGroup());
  resize(kInitialWidth, kInitialHeight);
}

QWidget* CCorvexDlg::BuildGraphAndList() {
  splitter_ = Make<QSplitter>(ids::kGraphSplitter, Qt::Vertical);
  splitter_->setChildrenCollapsible(false);

  graphArea_ = Make<QGroupBox>(ids::kGraphArea);
  auto* graphLayout = new QVBoxLayout(graphArea_);
  graphLayout->setContentsMargins(2, 2, 2, 2);
  graph_ = new GraphView;
  graph_->setMinimumHeight(kGraphMinHeight);
  BuildRecordingView(graphLayout);
  graphLayout->addWidget(graph_, 1);
  splitter_->addWidget(graphArea_);

  list_ = Make<ReadingsList>(ids::kReadingsList);
  list_->setMinimumHeight(kListMinHeight);
  splitter_->addWidget(list_);
  // A larger window gives both more, in the default proportion.
  splitter_->setStretchFactor(0, kDefaultGraphShare);
  splitter_->setStretchFactor(1, 1000 - kDefaultGraphShare);
  SetGraphShare(kDefaultGraphShare);
  // Only the operator's drag moves it (setSizes does not signal).
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { graphShareToSave_ = true; });
  return splitter_;
}

void CCorvexDlg::SetGraphShare(int perMille) {
  if (perMille <= 0 || perMille >= 1000) perMille = kDefaultGraphShare;
  // Sizes that do not add up to the splitter's height are scaled to it.
  splitter_->setSizes({perMille, 1000 - perMille});
}

int CCorvexDlg::GraphShare() const {
  const QList<int> sizes = splitter_->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  if (total <= 0) return 0;
  return static_cast<int>((static_cast<long long>(sizes.value(0)) * 1000 + total / 2) / total);
}

QWidget* CCorvexDlg::BuildChannelBoxes() {
  channelGrid_ = new QWidget;
  auto* grid = new QGridLayout(channelGrid_);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int c = 0; c < kChannelCount; ++c) {
    const QString caption = tr("通道%1").arg(QString::asprintf("%02d", c + 1));
    channelBoxes_[c] = Make<QCheckBox>(ids::kChannelBoxes[c], caption);
    grid->addWidget(channelBoxes_[c], c / kChannelBoxesPerRow, c % kChannelBoxesPerRow);
  }
  // Folded at the start: one click on the toggle in the panel's top line
  // brings them back.
  channelGrid_->setVisible(false);
  return channelGrid_;
}

void CCorvexDlg::ShowChannelBoxes(bool shown) {
  channelGrid_->setVisible(shown);
  channelToggle_->setChecked(shown);
  channelToggle_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
}

void CCorvexDlg::FoldControlPanel(bool folded) {
  panelPages_->setVisible(!folded);
  panelToggle_->setChecked(!folded);
  panelToggle_->setArrowType(folded ? Qt::RightArrow : Qt::DownArrow);
}

QWidget* CCorvexDlg::BuildControlPanel() {
  auto* panel = Make<QGroupBox>(ids::kControlPanel);
  auto* rows = new QVBoxLayout(panel);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);

  // Graph range.
  yMinEdit_ = Make<CFloatEdit>(ids::kGraphYMin);
  yMaxEdit_ = Make<CFloatEdit>(ids::kGraphYMax);
  setRange_ = Make<QPushButton>(ids::kSetRange, tr("设置范围"));
  resetRange_ = Make<QPushButton>(ids::kResetRange, tr("恢复初始值"));
  resetRange_->setToolTip(tr(kResetRangeTip));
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
  saveFolder_->setToolTip(tr(kSaveFolderTip));
  chooseRecordFile_ = Make<QPushButton>(ids::kChooseRecordFile, tr("路径..."));
  saveFrequency_ = Make<QLineEdit>(ids::kSaveFrequency);
  FixWidthForText(saveFrequency_, QString::fromLatin1(kWidestRate));
  fixedColumns_ = Make<QCheckBox>(ids::kFixedColumns, tr("每行固定列"));
  writeImmediately_ = Make<QCheckBox>(ids::kWriteImmediately, tr("数据立即写入文件"));
  exportColumns_ = Make<QPushButton>(ids::kExportColumns, tr("列式保存波长..."));
  openRecording_ = Make<QPushButton>(ids::kOpenRecording, tr("打开记录..."));
  openRecording_->setToolTip(tr(kOpenRecordingTip));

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

  // The panel's top line, always in view: the page tabs, the channel boxes'
  // toggle with all and none, the link's button and the panel's fold.
  panelTabs_ = Make<QTabBar>(ids::kPanelTabs);
  panelTabs_->setDrawBase(false);
  panelTabs_->setExpanding(false);
  for (const char* caption : kPanelPageCaptions) panelTabs_->addTab(tr(caption));
  channelToggle_ = Make<QToolButton>(ids::kChannelToggle);
  channelToggle_->setText(tr("通道"));
  channelToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  channelToggle_->setCheckable(true);
  channelToggle_->setToolTip(tr(kChannelToggleTip));
  showAllChannels_ = Make<QPushButton>(ids::kShowAllChannels, tr("全部通道"));
  hideAllChannels_ = Make<QPushButton>(ids::kHideAllChannels, tr("取消所有通道"));
  panelToggle_ = Make<QToolButton>(ids::kPanelToggle);
  panelToggle_->setCheckable(true);
  panelToggle_->setToolTip(tr(kPanelToggleTip));
  auto* topLine = Row({panelTabs_});
  for (QWidget* w : std::initializer_list<QWidget*>{channelToggle_, showAllChannels_,
                                                    hideAllChannels_, openClose_, panelToggle_}) {
    topLine->addWidget(w);
  }
  rows->addLayout(topLine);

  // The pages, in the order of kPanelPageCaptions. Each keeps room at the end
  // of its rows for what is still to come.
  panelPages_ = new QStackedWidget;
  panelPages_->addWidget(Page(
      {Row({Label(tr("Y轴最小值:")), yMinEdit_, Label(tr("Y轴最大值:")), yMaxEdit_, setRange_,
            resetRange_, autoRange_, Label(tr("边界调整:")), rangeBoundary_, Label(tr("时间坐标:")),
            xAxis_}),
       Row({Label(tr("刷新速度:")), refreshSpeed_, singleSensor_, Label(tr("通道:")),
            selectedChannel_, Label(tr("传感器:")), selectedSensor_, compactList_, refreshOnData_,
            drawPhysical_, curveRefresh_, Label(QStringLiteral("语言/Language:")), language_})}));
  panelPages_->addWidget(
      Page({Row({serialRadio_, udpRadio_, serialPort_, ipLabel, sourceAddress_,
                 Label(tr("收端口:")), receivePort_, Label(tr("发端口:")), sendPort_,
                 Label(tr("波特率:")), baudRate_, Label(tr("协议:")), protocol_}),
            Row({wavelengthMode_, spectrumMode_, windowMatching_, dynamicTracking_, autoStart_})}));
  panelPages_->addWidget(
      Page({Row({saveData_, Label(tr("保存目录:")), saveFolder_, chooseRecordFile_,
                 Label(tr("数据保存频率(Hz):")), saveFrequency_, fixedColumns_, writeImmediately_}),
            Row({exportColumns_, openRecording_})}));
  QWidget* monitorPage = Page({Row({jumpMonitorBox_, jumpThreshold_, changeLog_})});
  static_cast<QVBoxLayout*>(monitorPage->layout())->insertWidget(1, autoGroup);
  panelPages_->addWidget(monitorPage);
  rows->addWidget(panelPages_);
  connect(panelTabs_, &QTabBar::currentChanged, panelPages_, &QStackedWidget::setCurrentIndex);
  // A click on a tab of the folded panel unfolds it on that page.
  connect(panelTabs_, &QTabBar::tabBarClicked, this, [this](int) { FoldControlPanel(false); });
  connect(panelToggle_, &QToolButton::clicked, this,
          [this](bool unfolded) { FoldControlPanel(!unfolded); });
  connect(channelToggle_, &QToolButton::clicked, this,
          [this](bool shown) { ShowChannelBoxes(shown); });
  FoldControlPanel(false);
  ShowChannelBoxes(false);

  BuildStatusLines(rows);

  // 1017 is the one default button: Enter in a field, a box or a list opens
  // or closes the link. A focused push button takes Enter itself
  // (keyPressEvent), without becoming the default on the way.
  for (QPushButton* b : panel->findChildren<QPushButton*>()) b->setAutoDefault(false);
  openClose_->setDefault(true);
  return panel;
}

void CCorvexDlg::BuildStatusLines(QVBoxLayout* rows) {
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
  passCounter_->setToolTip(tr(kPassCounterTip));
  FixWidthForText(passCounter_, QString::fromLatin1(kWidestPassCount));
  receiveField_ = Make<QLineEdit>(ids::kReceiveField);
  receiveField_->setReadOnly(true);
  statusCode_ = Make<QLineEdit>(ids::kStatusCode);
  statusCode_->setToolTip(tr(kStatusCodeTip));
  FixWidthForText(statusCode_, QString::fromLatin1(kWidestStatusCode));
  deviceMode_ = Make<QLabel>(ids::kDeviceModeLabel, tr("波长模式"));
  deviceMode_->setToolTip(tr(kDeviceModeTip));
  receiveCounter_ = Make<QLabel>(ids::kReceiveCounter);
  receiveCounter_->setToolTip(tr(kReceiveCounterTip));
  KeepReceiveCounterSize();
  spareLabel_ = Make<QLabel>(ids::kSpareLabel);
  linkMark_ = new QLabel;
  linkMark_->setObjectName(QStringLiteral("linkMark"));
  linkMark_->setFixedSize(kLinkMarkSize, kLinkMarkSize);
  FixWidthForText(receiveField_, WidestLinkMarkText());
  receiveField_->setToolTip(tr(kLinkStateTip));

  auto* first =
      Row({statusText_, deviceMode_, Label(tr("状态:")), statusCode_, Label(tr("数据包:")),
           receiveCounter_, Label(tr("刷新:")), passCounter_, clock_});
  first->setStretch(0, 1);
  first->setStretch(first->count() - 1, 0);
  first->insertSpacing(first->indexOf(deviceMode_) + 1, kStatusGroupGap);
  rows->addLayout(first);
  // The states, each in a field of its own, with room at the end for more.
  statusStates_ = Row({Label(tr("接收:")), linkMark_, receiveField_});
  rows->addLayout(statusStates_);
  AddStateField(spareLabel_, TypicalRecordStateText());

  // Over the graph's top right corner, placed by PlaceHoldMark.
  holdMark_ = new QLabel(tr(kHoldMarkText), graph_);
  holdMark_->setObjectName(QStringLiteral("holdMark"));
  holdMark_->setStyleSheet(QStringLiteral(
      "QLabel { color: white; background: #c02020; font-weight: bold; padding: 2px 8px; }"));
  holdMark_->adjustSize();
  holdMark_->hide();
  graph_->installEventFilter(this);
}

void CCorvexDlg::KeepReceiveCounterSize() {
  // The count changes on every pass while data arrive. A label of a free size
  // asks the whole dialog to lay itself out again on each new text; held at
  // the size its text wants (never under the short field width), it asks only
  // when the number of digits changes. Asking the label for its size lays
  // its text out again, so that is asked only then too, for the widest
  // digits of that count.
  const QString text = receiveCounter_->text();
  if (text.size() == receiveCounterChars_) return;
  receiveCounterChars_ = static_cast<int>(text.size());
  const QFontMetrics metrics = receiveCounter_->fontMetrics();
  int widestDigit = 0;
  for (char d = '0'; d <= '9'; ++d) {
    widestDigit = std::max(widestDigit, metrics.horizontalAdvance(QChar(d)));
  }
  const QSize hint = receiveCounter_->sizeHint();
  const int width =
      hint.width() - metrics.horizontalAdvance(text) + widestDigit * static_cast<int>(text.size());
  const QSize wanted(std::max(width, kShortEditWidth), hint.height());
  if (receiveCounter_->minimumSize() != wanted || receiveCounter_->maximumSize() != wanted) {
    receiveCounter_->setFixedSize(wanted);
  }
}

void CCorvexDlg::AddStateField(QLabel* field, const QString& widest) {
  // A little more than the text, for the frame's and the font's rounding.
  field->setFixedWidth(field->fontMetrics().horizontalAdvance(widest) + kStateFieldSlack);
  statusStates_->insertWidget(statusStates_->count() - 1, field);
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
