#pragma once
// The overview above the plot while a recording is shown: the whole run read
// so far, one pixel column per stretch of rows, from the recording's min/max
// summary, so its cost follows its width and not the run's length. Each curve
// shown is scaled to its own range over the run (curves far apart in
// wavelength would otherwise be flat lines on a common scale) and the
// columns' spans are stacked: the darker a pixel, the more curves pass it.
// The graph's view is marked on it; a click or a drag asks for the view to
// be centred there.
//
// Threads: window thread only. The summary is read as the reading thread
// publishes it.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

#include "review/minmax_summary.h"
#include "ui/view_state/graph_viewport.h"

namespace fbg::review {
class RecordingReader;
}  // namespace fbg::review

namespace fbg::ui {

inline constexpr int kOverviewHeight = 44;

class OverviewStrip : public QWidget {
  Q_OBJECT

 public:
  explicit OverviewStrip(QWidget* parent = nullptr);

  // What it draws: reader (null: nothing; it must outlive its showing) and
  // the series (review::SeriesOf) whose envelope it draws.
  void SetRecording(const review::RecordingReader* reader);
  void SetSeries(std::vector<int> series);
  const std::vector<int>& Series() const { return series_; }
  // The graph's view, in rows; not zoomed: the whole run, nothing marked.
  void SetView(const GraphViewport& view);
  // Reads the summary again (the run grew) and repaints.
  void Refresh();

  // Rows the strip spans (the rows read at the last Refresh).
  int64_t RowsShown() const { return rows_; }
  // The row at the middle of pixel column x.
  double RowAtX(int x) const;
  // Pixel columns [first, last] the view's stretch is marked on; {-1, -1}
  // when nothing is marked.
  std::pair<int, int> MarkedColumns() const;
  // The envelope per pixel column (the smallest and largest reading of every
  // curve shown; NaN: no reading), as last read.
  const std::vector<float>& Lows() const { return lows_; }
  const std::vector<float>& Highs() const { return highs_; }

 signals:
  // A click or a drag at row: the view is to be centred there.
  void CentreRequested(double row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void DrawPasses(int columns, int rowsOfPixels);

  const review::RecordingReader* reader_ = nullptr;
  std::vector<int> series_;
  GraphViewport view_;
  int64_t rows_ = 0;
  review::MinMaxSummary::ColumnPlan plan_;
  std::vector<float> lows_, highs_;  // envelope per column
  std::vector<float> mins_, maxs_;   // one series' columns
  std::vector<uint16_t> passes_;     // curves through each pixel, row by row
  QImage picture_;                   // passes_ drawn
};

}  // namespace fbg::ui
