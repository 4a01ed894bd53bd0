// The refresh pass and the clock: the window polls the tables, never the
// other way round.

#include <time.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <chrono>

#include "ui/graph/graph_view.h"
#include "ui/graph/view_csv.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kClockTextCapacity = 48;
}  // namespace

void CCorvexDlg::RefreshPass() {
  if (destroyed_) return;
  // 1. No further tick is queued while the pass runs.
  refreshTimer_.stop();
  LinkState& state = link_->State();

  // 2. The protocol in use wins over a selection made while the link is open.
  const int32_t protocol = tables_.modes.ProtocolVersion.load(kRelaxed);
  if (protocol >= 0 && protocol < protocol_->count() && protocol_->currentIndex() != protocol) {
    const QSignalBlocker quiet(protocol_);
    protocol_->setCurrentIndex(protocol);
  }

  // 3.
  if (state.SourceChanged.load(kRelaxed) != 0) {
    const std::string address = state.LastSourceAddress();
    if (!address.empty()) {
      sourceAddress_->setText(QString::fromStdString(address));
      sourceAddressFromSender_ = true;
      state.SourceChanged.store(0, kRelaxed);
    }
  }

  // Taken and cleared in one step, so data arriving while this pass runs is
  // seen by the next pass instead of being cleared unseen at its end.
  const bool dataArrived = state.DataArrived.exchange(0, kRelaxed) != 0;

  // 4.
  StepDataWatchdog(watchdog_, dataArrived);

  // 5.
  const bool refreshOnData = refreshOnData_->isChecked();
  if (!refreshOnData && StepIdleWatchdog(state, dataArrived)) {
    list_->ForceRepaint();
    ResetAllWithRows();
  }

  // 6.
  const int32_t received = state.ReceiveCount.load(kRelaxed);
  if (received != shownReceiveCount_) {
    shownReceiveCount_ = received;
    receiveCounter_->setText(IntText(received).ToQString());
    KeepReceiveCounterSize();
  }

  // 7.
  if (!refreshOnData || dataArrived) {
    if (graph_->DisplayPaused()) {
      passDueWhilePaused_ = true;
      dataWhilePaused_ = dataWhilePaused_ || dataArrived;
    } else {
      DrawPasses(dataArrived);
    }
  } else if (!graph_->DisplayPaused() &&
             listPacing_.Due(ListPacing::Clock::now(), /*wanted=*/false)) {
    // The list pass skipped last, made up now that the data stopped.
    SyncOptionsFromControls();
    ListPassNow(true);
  }

  ShowLinkState();

  // 9.
  ++tickCount_;
  passCounter_->setText(IntText(tickCount_).ToQString());

  // 10.
  refreshTimer_.start();
}

void CCorvexDlg::DrawPasses(bool dataArrived) {
  SyncOptionsFromControls();
  options_.DataArrived = dataArrived;
  const GraphPassReport graph = graph_->GraphPass(tables_, options_);
  if (graph.statusWritten) statusCode_->setText(graph.statusText);
  if (graph.rangeShown) ShowRange(graph.yMinText, graph.yMaxText);
  ListPassNow(listPacing_.Due(ListPacing::Clock::now(), /*wanted=*/true));
}

void CCorvexDlg::ListPassNow(bool writeCells) {
  const ListPassReport listed = list_->ListPass(tables_, options_, writeCells);
  if (listed.statusChanged) statusCode_->setText(listed.statusText);
}

void CCorvexDlg::OnDisplayPausedChanged(bool paused) {
  // Frozen numbers must not look live: the mark stays while the hold does.
  holdMark_->setVisible(paused);
  if (paused) PlaceHoldMark();
  if (paused || destroyed_) return;
  // Released: what arrived during the hold is shown now, not a tick later.
  listPacing_.Hurry();
  if (passDueWhilePaused_) DrawPasses(dataWhilePaused_);
  passDueWhilePaused_ = false;
  dataWhilePaused_ = false;
}

void CCorvexDlg::PlaceHoldMark() {
  constexpr int kInset = 6;
  holdMark_->adjustSize();
  holdMark_->move((graph_->width() - holdMark_->width()) / 2, kInset);
  holdMark_->raise();
}

bool CCorvexDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == graph_ && event->type() == QEvent::Resize && holdMark_->isVisible()) {
    PlaceHoldMark();
  }
  return QDialog::eventFilter(watched, event);
}

void CCorvexDlg::OnSaveGraphImage(int scale) {
  const QString path = Prompts().AskSaveImageName(this, QStringLiteral("graph"));
  if (path.isEmpty()) return;
  const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
  const bool saved = svg ? graph_->SaveSvg(path) : graph_->Picture(scale).save(path, "PNG");
  if (!saved) Prompts().ShowMessage(this, tr("无法保存图像: %1").arg(path));
}

void CCorvexDlg::OnSaveGraphData() {
  const QString path = Prompts().AskSaveFileName(this, QStringLiteral("graph-data"));
  if (path.isEmpty()) return;
  SyncOptionsFromControls();
  QString reason;
  if (!graph_->WriteDataCsv(path, tables_, options_, &reason)) {
    Prompts().ShowMessage(this, tr("无法保存数据: %1 (%2)").arg(path, reason));
  }
}

void CCorvexDlg::ClockTick() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[kClockTextCapacity];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", local.tm_year + 1900,
                static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                static_cast<unsigned>(local.tm_sec));
  clock_->setText(QString::fromLatin1(text));
  ShowRecordingState();
  ShowPublishingState();
  ShowLinkState();
  ShowAlarmState();
}

}  // namespace fbg::ui
