#include "ui/recording_view/recording_view.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include "review/recording_reader.h"
#include "ui/graph/graph_view.h"
#include "ui/recording_view/banner_text.h"
#include "ui/recording_view/jump_time.h"
#include "ui/recording_view/overview_strip.h"
#include "ui/recording_view/recording_banner.h"
#include "ui/recording_view/view_centring.h"

namespace fbg::ui {

RecordingView::RecordingView(GraphView* graph, SeriesShown series, YRange yRange, QWidget* parent)
    : QWidget(parent),
      graph_(graph),
      series_(std::move(series)),
      yRange_(std::move(yRange)),
      banner_(new RecordingBanner),
      strip_(new OverviewStrip) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(banner_);
  column->addWidget(strip_);
  // Its own height, however tall the graph area: the plot takes the rest.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setVisible(false);

  poll_.setInterval(kReviewPollMs);
  connect(&poll_, &QTimer::timeout, this, &RecordingView::Update);
  connect(banner_, &RecordingBanner::CancelRequested, this, &RecordingView::Cancel);
  connect(banner_, &RecordingBanner::BackToLiveRequested, this, &RecordingView::Close);
  connect(banner_, &RecordingBanner::JumpRequested, this, [this](const QString& text) {
    const Status jumped = JumpTo(text);
    if (!jumped) emit Tell(QString::fromStdString(jumped.Reason()));
  });
  connect(strip_, &OverviewStrip::CentreRequested, this, &RecordingView::CentreOn);
  if (graph_) {
    connect(graph_, &GraphView::ViewChanged, this, [this](const GraphViewport& view) {
      requested_ = view;
      strip_->SetView(view);
    });
    connect(graph_, &GraphView::RecordingRedrawn, this, &RecordingView::Update);
  }
}

// Without ReturnedToLive: whoever listens may be going too.
RecordingView::~RecordingView() { Release(); }

void RecordingView::Show(std::unique_ptr<review::RecordingReader> reader) {
  // The recording shown so far stays at hand until the new one proves
  // showable (a file refused by its reading changes nothing); one that was
  // itself still on trial goes at the end, the graph having let go of it.
  std::unique_ptr<review::RecordingReader> before = std::move(reader_);
  if (!previous_) {
    previous_ = std::move(before);
    previousEndTold_ = endTold_;
    previousCancelled_ = cancelled_;
  }
  reader_ = std::move(reader);
  StartShowing(false, false);
  setVisible(true);
  Update();
  poll_.start();
}

void RecordingView::StartShowing(bool endTold, bool cancelled) {
  endTold_ = endTold;
  cancelled_ = cancelled;
  endDrawn_ = false;
  requested_ = GraphViewport{};
  sinceOverview_.start();
  // The graph tells of its first picture at once; the reading's end (which
  // may have come already) is taken in after the overview has the reader too.
  starting_ = true;
  if (graph_) graph_->ShowRecording(reader_.get());
  strip_->SetRecording(reader_.get());
  starting_ = false;
}

void RecordingView::Close() {
  if (!reader_) return;
  Release();
  emit ReturnedToLive();
}

void RecordingView::Release() {
  if (!reader_) return;
  poll_.stop();
  // The graph lets go of the reader before it is destroyed.
  if (graph_) graph_->ShowRecording(nullptr);
  strip_->SetRecording(nullptr);
  reader_.reset();  // cancels and joins its thread
  previous_.reset();
  setVisible(false);
}

void RecordingView::Cancel() {
  if (!reader_ || reader_->Finished()) return;
  cancelled_ = true;
  reader_->Cancel();
}

void RecordingView::Update() {
  if (!reader_ || starting_) return;
  const bool finished = reader_->Finished();
  if (finished && !endTold_) {
    endTold_ = true;
    const Status outcome = reader_->Outcome();
    if (!outcome && !cancelled_) {
      const QString reason = QString::fromStdString(outcome.Reason());
      // Nothing to show: the window goes back to what it showed before the
      // opening, the recording shown then or the live view.
      if (reader_->Rows() == 0) {
        if (!previous_) {
          Close();
          emit ReadingFailed(reason);
          return;
        }
        std::unique_ptr<review::RecordingReader> refused = std::move(reader_);
        reader_ = std::move(previous_);
        StartShowing(previousEndTold_, previousCancelled_);
        emit ReadingFailed(reason);
        Update();  // the banner and overview of the one shown again
        return;
      }
      emit ReadingFailed(reason);
    }
  }
  // The new recording has rows (or ended): it is shown for good.
  if (previous_ && (finished || reader_->Rows() > 0)) previous_.reset();
  const review::LineCounts counts = reader_->Counts();
  BannerFacts facts;
  const std::vector<std::string>& files = reader_->Files();
  facts.firstFile = QFileInfo(QString::fromStdString(files.front())).fileName();
  facts.files = static_cast<int>(files.size());
  facts.rows = counts.rows;
  if (counts.rows > 0) {
    facts.firstNs = reader_->FirstTime();
    facts.lastNs = reader_->LastTime();
  }
  facts.skipped = counts.damaged + counts.truncated + counts.withoutFixedColumns;
  facts.approximate = reader_->TimesApproximate();
  facts.cancelled = cancelled_ && finished;
  banner_->SetText(BannerText(facts));
  banner_->SetReading(!finished, reader_->Progress());
  // Once the reading has ended, the overview changes only with the curves
  // chosen.
  std::vector<int> series = series_ ? series_() : std::vector<int>{};
  if (series != strip_->Series()) {
    strip_->SetSeries(std::move(series));
  } else if (finished ? !endDrawn_ : sinceOverview_.hasExpired(kOverviewRedrawMs)) {
    endDrawn_ = finished;
    strip_->Refresh();
    sinceOverview_.restart();
  }
}

Status RecordingView::JumpTo(const QString& text) {
  if (!reader_ || reader_->Rows() == 0) return Fail(tr("没有可跳转的记录").toStdString());
  const int64_t first = reader_->FirstTime();
  const int64_t last = reader_->LastTime();
  const Result<int64_t> at = ParseJumpTime(text.toStdString(), first, last);
  if (!at) {
    return Fail(
        tr("\"%1\" 不是时间: 请填 hh:mm:ss, 或 YYYY-MM-DD hh:mm:ss").arg(text).toStdString());
  }
  if (*at < first || *at > last) {
    return Fail(tr("%1 不在记录的时间范围内 (%2 至 %3)")
                    .arg(LocalTimeText(*at), LocalTimeText(first), LocalTimeText(last))
                    .toStdString());
  }
  CentreOn(static_cast<double>(reader_->RowAtTime(*at)));
  return Done();
}

void RecordingView::CentreOn(double row) {
  if (!reader_ || !graph_) return;
  const auto [yMin, yMax] = yRange_ ? yRange_() : std::pair<float, float>{0.0f, 1.0f};
  // The stretch the operator chose; the whole run that follows the reading
  // counts as none chosen (a jump from it shows a share of the run).
  const GraphViewport now = graph_->FollowsRecording() ? GraphViewport{} : graph_->View();
  requested_ = CentredOn(now, row, reader_->Rows(), yMin, yMax);
  graph_->SetView(requested_);
  strip_->SetView(requested_);
}

}  // namespace fbg::ui
