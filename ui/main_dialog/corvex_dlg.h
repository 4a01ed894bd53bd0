#pragma once
// The station's main window: every control of the panel, the start-up and
// shutdown sequences, the handlers of the worker messages, the refresh pass
// and the clock. The work itself is done by the Qt-free libraries (link,
// settings, monitor, recording) and by the list and graph widgets; this class
// reads the controls, calls them and shows what they report.
//
// Threads: every member runs on the GUI thread, except Post(), which any
// thread may call: it posts an event that is handled later, in posting order,
// on the GUI thread. The receive worker and the recording workers are joined
// before the objects they use are closed (OnDestroy).
//
// Files: the handlers are split by concern over corvex_dlg_*.cpp.

#include <QDialog>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "core/message_sink.h"
#include "core/tables.h"
#include "link/link_controller.h"
#include "link/modbus_group.h"
#include "ui/list/list_pacing.h"
#include "ui/main_dialog/pending_messages.h"
#include "ui/main_dialog/refresh_watchdog.h"
#include "ui/main_dialog/user_prompts.h"
#include "ui/view_state/display_options.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace fbg::review {
class RecordingReader;
}  // namespace fbg::review

namespace fbg {
struct DialogSettings;
class JumpMonitor;
}  // namespace fbg

namespace fbg::ui {

class CFloatEdit;
class GraphView;
class WindowAlarms;
class WindowSampling;
class ReadingsList;
class RecordingView;

// One refresh pass after another while the link is open; each pass re-arms a
// single-shot timer at its end, so passes never queue. 16 ms is about one
// tick of the timer the watchdog counts were tuned on (21 passes ~ 0.34 s,
// 101 passes ~ 1.6 s).
inline constexpr int kRefreshPeriodMs = 16;
inline constexpr int kClockPeriodMs = 500;

inline constexpr const char* kWindowTitle =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "解调仪监控系统V2.2.6");

class CCorvexDlg : public QDialog, public MessageSink {
  Q_OBJECT

 public:
  // tables must outlive the dialog. prompts may be null (the real Qt
  // dialogs); tests pass their own. The constructor builds the controls and
  // runs the start-up sequence, with the current directory's config.ini.
  explicit CCorvexDlg(Tables& tables, UserPrompts* prompts = nullptr, QWidget* parent = nullptr);
  ~CCorvexDlg() override;

  // MessageSink: any thread.
  void Post(WindowMessage kind, std::string_view text) noexcept override;

  // State that tests and the refresh pass look at.
  const DisplayOptions& Options() const { return options_; }
  LinkController& Link() { return *link_; }
  const RefreshWatchdog& Watchdog() const { return watchdog_; }
  std::atomic<int32_t>& DataStale() { return watchdog_.DataStale; }
  int TickCount() const { return tickCount_; }
  int ShownReceiveCount() const { return shownReceiveCount_; }
  const std::string& ConfigFilePath() const { return configPath_; }
  bool RefreshTimerActive() const { return refreshTimer_.isActive(); }

  // One pass of the refresh timer, as the timer runs it (exposed so that
  // tests can drive passes one by one without waiting for the timer).
  void RefreshPass();
  // One tick of the clock.
  void ClockTick();

  // The close box (after closeEvent) and a close without saving: asks first
  // while recording. Escape goes through OnEscape instead.
  void reject() override;

  // The window ends with no one there to answer it (a signal, the display
  // gone): the settings saved as by the close box, the recording stopped
  // with every row it took written and its file closed, every worker joined.
  // No box is shown and nothing is drawn, so this runs with the display gone
  // too: what a box would say, and the recording's counts, go to standard
  // error, each line starting "fbg-station: <reason>: ". The caller ends the
  // event loop. GUI thread; later calls, and closes after it, do nothing.
  void CloseUnattended(const char* reason);

  // Shows an opened recording in place of the live view, with its banner and
  // overview (corvex_dlg_review.cpp); "打开记录..." and fbg-station --open
  // come here. fromCommandLine: a reading that fails later says so on
  // standard error rather than in a box.
  void ShowOpenedRecording(std::unique_ptr<review::RecordingReader> reader, bool fromCommandLine);
  // The recording shown, its banner and overview (null: none is made).
  RecordingView* Review() const { return recordingView_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void customEvent(QEvent* event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Layout (corvex_dlg_layout.cpp).
  void BuildControls();
  QWidget* BuildGraphAndList();
  QWidget* BuildChannelBoxes();
  QWidget* BuildControlPanel();
  QWidget* BuildModbusGroup();
  void BuildStatusLines(QVBoxLayout* rows);
  // The graph's share of the splitter's height, per mille; 0 before the
  // splitter has a height. A share out of 1..999 sets the default.
  int GraphShare() const;
  void SetGraphShare(int perMille);
  void ShowChannelBoxes(bool shown);
  // A state field at the end of the line of states, fixed to the width of
  // widest (in the window's language) so that it neither cuts its usual
  // text nor widens the window with a long one; the whole text belongs in
  // its tooltip.
  void AddStateField(QLabel* field, const QString& widest);
  // Holds the receive counter at the size of its text (see the refresh).
  void KeepReceiveCounterSize();
  // The link's mark and word in the line of states (corvex_dlg_link.cpp).
  void ShowLinkState();
  // "暂停" over the graph while its display is held (corvex_dlg_refresh.cpp).
  void PlaceHoldMark();
  void FoldControlPanel(bool folded);
  void ConnectHandlers();
  // Enter in an edit field (or an editable box): applies that field's own
  // command instead of the default button. false: focus is no edit field.
  bool EnterInEdit(QWidget* focus);

  // Start-up (corvex_dlg_startup.cpp).
  void OnInitDialog();
  void FillSerialPorts();
  void FillModbusAddresses(const std::string& savedAddress);
  // With "AUTOSTART" set: ticks 1030, puts the saved link into the link
  // controls, switches the hidden Modbus group on when "MODBUSTCP" is set,
  // and has the link opened (AutoStartLink) once the event loop runs.
  void RestoreAutoStart(const DialogSettings& saved);
  // The window's saved size and place ("WINDOW..." keys), kept on a screen.
  void PlaceAtStart(const DialogSettings& saved);
  // The automatic opening: a click on 1017, when the link is still closed.
  void AutoStartLink();

  // Worker messages (corvex_dlg_messages.cpp).
  void OnStatusText(const QString& text);
  void OnLinkOpened();
  void OnModeChanged();

  // Link (corvex_dlg_link.cpp).
  void OnOpenClose();
  void OnSerialRadio();
  void OnUdpRadio();
  void OnDeviceCommand(bool spectrum);
  void OnModbusEnable();
  void SetLinkControlsEnabled(bool enabled);

  // Recording and export (corvex_dlg_recording.cpp).
  void OnSaveData();
  void OnChooseRecordFile();
  void OnExportColumns();
  void OnFixedColumns(bool on);
  void OnWriteImmediately(bool on);
  void StopRecordingAndWait();
  // The rate field and "逐帧记录" are fixed while the sampler runs for the
  // recording or the publishing, which share it.
  void EnableSamplingControls();
  // Label 1014: the recording's counters while it runs, a summary once it has
  // ended (corvex_dlg_record_state.cpp). Called by the clock.
  void ShowRecordingState();

  // Publishing to an MQTT broker (corvex_dlg_publish.cpp): the settings
  // dialog, the check box, and the publisher's state in the status line
  // (called by the clock).
  void CreatePublishing();
  void OnPublishSettings();
  void OnPublish(bool on);
  void ShowPublishingState();

  // Monitoring and calibration (corvex_dlg_monitor.cpp).
  void OnJumpMonitor();
  void OnJumpThresholdEdited();
  void OnShowChangeLog();
  void OnAutoConfigure();
  void OnZeroSensors();
  void OnSensorConfig();
  void OnAutoStart();

  // The language box (corvex_dlg_language.cpp): shows the saved choice, and
  // saves a new one for the next start.
  void RestoreLanguageChoice();
  void OnLanguageChosen(int index);

  // Display options and range commands (corvex_dlg_display.cpp).
  void OnSingleSensor();
  void OnCompactList();
  void OnChannelBox(int channel);
  void OnHideAllChannels();
  void OnShowAllChannels();
  void OnRefreshSpeed();
  void OnDrawPhysical();
  void OnSetRange();
  void OnResetRange();
  void ShowRange(const QString& yMin, const QString& yMax);
  // "应用视图范围" from the graph: the zoomed view's Y range becomes the
  // graph's range and shows in 1019/1020, as a range command does.
  void OnApplyViewRange(float yMin, float yMax);
  // The range commands and a mode change show their range: a zoomed graph
  // returns to the live view.
  void ReturnGraphToLive();
  void ResetAllWithRows();
  void SyncOptionsFromControls();
  // The graph and list passes of one refresh; skipped while the display is
  // held, and run once when the hold is released.
  void DrawPasses(bool dataArrived);
  // The list pass, writing the cells or, between two paced list passes, only
  // what a pass keeps for the graph and the status field.
  void ListPassNow(bool writeCells);
  void OnDisplayPausedChanged(bool paused);
  // "保存图像...": PNG at scale x the area, or SVG when the name ends .svg.
  void OnSaveGraphImage(int scale);
  void OnSaveGraphData();
  // A click on a legend line: its curve off or on, shown at once.
  void OnLegendLineClicked(int channel, int sensor);
  // "时间坐标" chosen: the X labels change at once.
  void OnXAxisChosen(int index);
  // The graph drawn again now for a changed option, unless the display is
  // held (then when it is released).
  void RedrawForOption();

  // A recording shown in the window (corvex_dlg_review.cpp).
  void BuildRecordingView(QVBoxLayout* graphLayout);
  void OnOpenRecording();
  void OnRecordingFailed(const QString& reason);

  // Shutdown (corvex_dlg_shutdown.cpp).
  // While recording, asks before the window closes; true: go on closing.
  bool ConfirmCloseWhileRecording();
  // Escape: asks whether to save and close, close without saving, or stay
  // (the default), so that one stray key loses nothing.
  void OnEscape();
  void SaveSettingsAtClose();
  void OnDestroy();
  // A message for the operator: a box, or standard error once unattended.
  void Tell(const QString& text);
  // How the last recording ended, for standard error; empty when none ran
  // (corvex_dlg_record_state.cpp).
  QString RecordingEndText() const;

  UserPrompts& Prompts() { return *prompts_; }

  Tables& tables_;
  std::unique_ptr<UserPrompts> ownPrompts_;
  UserPrompts* prompts_;
  std::string configPath_;
  DisplayOptions options_;
  RefreshWatchdog watchdog_;
  ListPacing listPacing_;
  ModbusGroupState modbus_;
  int tickCount_ = 0;
  int shownReceiveCount_ = 0;
  // While the display is held: a pass was due / data arrived meanwhile.
  bool passDueWhilePaused_ = false;
  bool dataWhilePaused_ = false;
  bool destroyed_ = false;
  bool closeConfirmed_ = false;
  const char* unattendedReason_ = nullptr;  // set by CloseUnattended
  bool recordingShown_ = false;
  std::string recordingFile_;
  // The IP field shows the last sender (written by a refresh pass), not an
  // address the operator typed: it is then no sender filter at the next open.
  bool sourceAddressFromSender_ = false;
  PendingMessages pending_;  // worker messages not yet handled

  QTimer refreshTimer_;
  QTimer clockTimer_;

  // The monitor and the sample pipeline are only declared above, so that the
  // files including this header need not include theirs; each is made and
  // deleted in its own file, where its type is complete.
  struct JumpMonitorDeleter {
    void operator()(JumpMonitor* monitor) const;
  };
  struct SamplingDeleter {
    void operator()(WindowSampling* sampling) const;
  };
  // Limit alarms (corvex_dlg_alarms.cpp): the evaluator on the link, two
  // buttons beside "传感配置...", the count in the status row.
  struct AlarmsDeleter {
    void operator()(WindowAlarms* alarms) const;
  };
  void CreateAlarms();
  void LoadAlarmLimits();
  void ShowAlarmState();
  void OnAlarmLimits();
  void OnAlarmRecord();
  void StopAlarms();

  void CreateJumpMonitor();
  PeakObserver* JumpObserver();
  void CloseChangeLog();
  // The sampler with its sinks, added to the link (corvex_dlg_recording.cpp).
  void CreateSampling();
  void CreateRecorder();

  // Declared in this order so that they go in reverse: the sample pipeline
  // (whose sampler reads the link's flags) first, then the link (whose
  // worker calls the monitor), then the monitor with its change log.
  std::unique_ptr<JumpMonitor, JumpMonitorDeleter> jumpMonitor_;
  std::unique_ptr<WindowAlarms, AlarmsDeleter> alarms_;  // its evaluator: a link observer
  std::unique_ptr<LinkController> link_;
  std::unique_ptr<WindowSampling, SamplingDeleter> sampling_;

  // Controls (readable names; their numbers are in control_ids.h).
  QSplitter* splitter_ = nullptr;  // graph area over the readings list
  // The share is saved once the operator moved the splitter or a share was
  // saved before: a file of someone who never moved it keeps its keys.
  bool graphShareToSave_ = false;
  GraphView* graph_ = nullptr;
  QGroupBox* graphArea_ = nullptr;
  RecordingView* recordingView_ = nullptr;  // above the graph while a recording is shown
  bool recordingFromCommandLine_ = false;
  QPushButton* openRecording_ = nullptr;  // "打开记录..."
  ReadingsList* list_ = nullptr;
  QWidget* channelGrid_ = nullptr;  // the 32 channel boxes, folded by channelToggle_
  std::array<QCheckBox*, kChannelCount> channelBoxes_{};
  QToolButton* channelToggle_ = nullptr;
  QPushButton* showAllChannels_ = nullptr;
  QPushButton* hideAllChannels_ = nullptr;
  QTabBar* panelTabs_ = nullptr;
  QStackedWidget* panelPages_ = nullptr;
  QToolButton* panelToggle_ = nullptr;

  CFloatEdit* yMinEdit_ = nullptr;
  CFloatEdit* yMaxEdit_ = nullptr;
  QPushButton* setRange_ = nullptr;
  QPushButton* resetRange_ = nullptr;
  QCheckBox* autoRange_ = nullptr;
  CFloatEdit* rangeBoundary_ = nullptr;

  QRadioButton* serialRadio_ = nullptr;
  QRadioButton* udpRadio_ = nullptr;
  QComboBox* serialPort_ = nullptr;
  QLineEdit* sourceAddress_ = nullptr;
  CFloatEdit* receivePort_ = nullptr;
  QLineEdit* sendPort_ = nullptr;
  QComboBox* baudRate_ = nullptr;
  QComboBox* protocol_ = nullptr;
  QPushButton* openClose_ = nullptr;
  QPushButton* wavelengthMode_ = nullptr;
  QPushButton* spectrumMode_ = nullptr;

  QCheckBox* saveData_ = nullptr;
  QLineEdit* saveFolder_ = nullptr;
  QPushButton* chooseRecordFile_ = nullptr;
  QLineEdit* saveFrequency_ = nullptr;
  QCheckBox* fixedColumns_ = nullptr;
  QCheckBox* writeImmediately_ = nullptr;
  QCheckBox* everyFrame_ = nullptr;  // "逐帧记录", beside the rate (recording file)
  QPushButton* exportColumns_ = nullptr;
  QPushButton* publishSettings_ = nullptr;  // "网络发布...", after 1066
  QCheckBox* publish_ = nullptr;            // "发布到MQTT"
  QLabel* publishState_ = nullptr;          // in the status line, once publishing started

  QCheckBox* jumpMonitorBox_ = nullptr;
  CFloatEdit* jumpThreshold_ = nullptr;
  QPushButton* changeLog_ = nullptr;
  QPushButton* alarmLimits_ = nullptr;  // "报警设置...", after 1029
  QPushButton* alarmRecord_ = nullptr;  // "报警记录..."
  QLabel* alarmCount_ = nullptr;        // in the status row, red, while levels are raised
  uint64_t alarmChangesShown_ = 0;
  int alarmRaisedShown_ = 0;

  QComboBox* refreshSpeed_ = nullptr;
  QCheckBox* singleSensor_ = nullptr;
  QComboBox* selectedChannel_ = nullptr;
  QComboBox* selectedSensor_ = nullptr;
  QCheckBox* compactList_ = nullptr;
  QCheckBox* refreshOnData_ = nullptr;
  QCheckBox* drawPhysical_ = nullptr;
  QCheckBox* windowMatching_ = nullptr;
  QCheckBox* autoStart_ = nullptr;
  QCheckBox* dynamicTracking_ = nullptr;
  QCheckBox* curveRefresh_ = nullptr;
  QComboBox* language_ = nullptr;
  QComboBox* xAxis_ = nullptr;  // "时间坐标": index = XAxisKind

  CFloatEdit* autoHalfWidth_ = nullptr;
  CFloatEdit* autoInitialValue_ = nullptr;
  CFloatEdit* autoCoefficient_ = nullptr;
  QPushButton* autoConfigure_ = nullptr;
  QPushButton* zeroSensors_ = nullptr;
  QPushButton* sensorConfig_ = nullptr;

  QLineEdit* statusText_ = nullptr;
  QLabel* clock_ = nullptr;
  QLineEdit* passCounter_ = nullptr;
  QLineEdit* receiveField_ = nullptr;
  QLineEdit* statusCode_ = nullptr;
  QLabel* deviceMode_ = nullptr;
  QLabel* receiveCounter_ = nullptr;
  int receiveCounterChars_ = -1;  // characters of the count it was sized for
  QLabel* spareLabel_ = nullptr;  // the recording's state
  QLabel* linkMark_ = nullptr;    // coloured dot before the link's word (1011)
  int shownLinkMark_ = -1;        // LinkMark shown, -1 none yet
  QLabel* holdMark_ = nullptr;    // over the graph while its display is held
  // The status line of states (link, recording, publishing); a new state
  // field goes at its end (AddStateField).
  QHBoxLayout* statusStates_ = nullptr;

  QGroupBox* modbusGroup_ = nullptr;
  QCheckBox* modbusEnable_ = nullptr;
  QCheckBox* modbusImportantFirst_ = nullptr;
  QComboBox* modbusAddress_ = nullptr;
  QLineEdit* modbusPort_ = nullptr;
};

}  // namespace fbg::ui
