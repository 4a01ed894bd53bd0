#pragma once
// A recording shown in the window: owns the opened RecordingReader and shows
// it in the graph (GraphView::ShowRecording) in place of the live history,
// with the banner (recording_banner.h) and the overview (overview_strip.h)
// above the plot. "返回实时" gives the graph back to the live view and closes
// the reader (its thread joined). The link, the recording and the publishing
// are not touched: they go on underneath.
//
// While it is shown, a timer (kReviewPollMs) brings the banner and the
// overview up to date (the curves chosen too). A reading that ends in
// failure with no row (a file whose rows lack fixed columns) returns to live
// and says why (ReadingFailed).
//
// Threads: window thread only; the reader's own thread only fills what it
// publishes.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/result.h"
#include "ui/view_state/graph_viewport.h"

namespace fbg::review {
class RecordingReader;
}  // namespace fbg::review

namespace fbg::ui {

class GraphView;
class OverviewStrip;
class RecordingBanner;

// How often the banner takes what the reading added, and the overview (which
// reads every curve shown from the summary) at most.
inline constexpr int kReviewPollMs = 200;
inline constexpr int kOverviewRedrawMs = 500;

class RecordingView : public QWidget {
  Q_OBJECT

 public:
  // The series (review::SeriesOf) of the curves the graph shows now; the
  // overview draws their envelope. Empty: every series of quantity shown.
  using SeriesShown = std::function<std::vector<int>()>;
  // The graph's Y range, for a jump from the whole run.
  using YRange = std::function<std::pair<float, float>()>;

  RecordingView(GraphView* graph, SeriesShown series, YRange yRange, QWidget* parent = nullptr);
  ~RecordingView() override;

  // Shows reader, just opened, in place of the live history (or of the
  // recording shown before, which is closed once reader has shown a row; a
  // reader refused without one gives the view back to it).
  void Show(std::unique_ptr<review::RecordingReader> reader);
  // Back to live: the graph shows the live history again, the reader is
  // closed, the banner and the overview hidden. Nothing when none is shown.
  void Close();
  bool Shown() const { return reader_ != nullptr; }
  const review::RecordingReader* Reader() const { return reader_.get(); }

  // "跳到时间": centres the graph's view (keeping its width in rows) on the
  // first row at or after the time text names. Fails, changing nothing,
  // when text is no time or names one outside the run; the reason is for
  // the operator.
  Status JumpTo(const QString& text);
  // Centres the graph's view on row (the overview's click).
  void CentreOn(double row);
  // The view the last jump or overview click asked the graph for.
  const GraphViewport& RequestedView() const { return requested_; }

  // Takes what the reading added into the banner and the overview (the
  // timer's work; tests call it to step).
  void Update();

  RecordingBanner& Banner() const { return *banner_; }
  OverviewStrip& Strip() const { return *strip_; }

 signals:
  // The reading ended in failure (a refused file, a read error); with no
  // row read, the view has returned to live first.
  void ReadingFailed(const QString& reason);
  // A message for the operator (a time that is none, or outside the run).
  void Tell(const QString& text);
  // The view returned to live (back to live, or a reading that failed).
  void ReturnedToLive();

 private:
  void Cancel();
  // Close without the signal.
  void Release();
  // reader_ into the graph and the overview. endTold, cancelled: what was
  // taken in of its reading before (nothing for a new one: a small file may
  // have been read to its end already, and that end is still to be told).
  void StartShowing(bool endTold, bool cancelled);

  QPointer<GraphView> graph_;
  SeriesShown series_;
  YRange yRange_;
  RecordingBanner* banner_;
  OverviewStrip* strip_;
  QTimer poll_;
  std::unique_ptr<review::RecordingReader> reader_;
  // The recording shown before reader_, until reader_ has shown a row.
  std::unique_ptr<review::RecordingReader> previous_;
  bool previousEndTold_ = false;
  bool previousCancelled_ = false;
  bool starting_ = false;  // inside StartShowing: no Update yet
  bool cancelled_ = false;
  bool endTold_ = false;   // the end of this reading was taken in
  bool endDrawn_ = false;  // the overview was drawn once the reading ended
  QElapsedTimer sinceOverview_;
  GraphViewport requested_;
};

}  // namespace fbg::ui
