/*
 * Paints an overview strip of the whole recording, one pixel column per stretch of rows, with the
 * selected series drawn as an envelope whose opacity grows with how many curves pass a pixel.
 * Refresh rebuilds the pass counts from the reader's MinMaxSummary whenever the recording, the
 * series or the size change, and DrawPasses turns them into picture_. SetView only moves the
 * orange mark of the zoomed range, and presses and drags emit the row under the mouse.
 */
#include "ui/recording_view/overview_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "review/recording_reader.h"

namespace fbg::ui {
namespace {

constexpr int kMargin = 2;
const QColor kBackground(250, 250, 250);
const QColor kEnvelope(40, 90, 160);
const QColor kViewFill(255, 170, 0, 70);
const QColor kViewEdge(200, 110, 0);
const QColor kFrame(160, 160, 160);
// A pixel one curve passes is this opaque (of 255); the most passed, fully.
constexpr int kFaintestPass = 70;

}  // namespace

OverviewStrip::OverviewStrip(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kOverviewHeight);
  setCursor(Qt::PointingHandCursor);
}

void OverviewStrip::SetRecording(const review::RecordingReader* reader) {
  reader_ = reader;
  // The previous recording's view mark does not apply to the new one.
  view_ = GraphViewport{};
  Refresh();
}

void OverviewStrip::SetSeries(std::vector<int> series) {
  series_ = std::move(series);
  Refresh();
}

void OverviewStrip::SetView(const GraphViewport& view) {
  view_ = view;
  // The picture does not depend on the view, so a repaint is enough.
  update();
}

void OverviewStrip::Refresh() {
  const int columns = std::max(1, width());
  const int rowsOfPixels = std::max(1, height() - 2 * kMargin);
  // Without a reader the strip has no rows and stays empty.
  rows_ = reader_ != nullptr ? reader_->Rows() : 0;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  lows_.assign(static_cast<size_t>(columns), nan);
  highs_.assign(static_cast<size_t>(columns), nan);
  // Counts are row-major by pixel row: index y * columns + c.
  passes_.assign(static_cast<size_t>(columns) * rowsOfPixels, 0);
  if (rows_ > 0) {
    const review::MinMaxSummary& summary = reader_->Summary();
    // One plan for all columns is reused for every series.
    summary.PlanColumns(0, rows_, columns, plan_);
    mins_.resize(static_cast<size_t>(columns));
    maxs_.resize(static_cast<size_t>(columns));
    for (int s : series_) {
      summary.ReadColumns(plan_, s, mins_.data(), maxs_.data());
      float low = std::numeric_limits<float>::infinity();
      float high = -low;
      for (size_t c = 0; c < lows_.size(); ++c) {
        if (std::isnan(mins_[c])) continue;
        low = std::min(low, mins_[c]);
        high = std::max(high, maxs_[c]);
        lows_[c] = std::isnan(lows_[c]) ? mins_[c] : std::min(lows_[c], mins_[c]);
        highs_[c] = std::isnan(highs_[c]) ? maxs_[c] : std::max(highs_[c], maxs_[c]);
      }
      // All NaN leaves low at infinity and high at minus infinity, so the test fails.
      if (!(low <= high)) continue;  // no reading of this curve yet
      // A flat curve gets a span of 1 and lies on the bottom pixel row.
      const float span = high > low ? high - low : 1.0f;
      const auto pixelOf = [&](float v) {
        // Each curve is scaled by its own low and high: with 40 pixel rows, low 0 and high 10, a
        // value of 5 gives 5 / 10 * 39 + 0.5 = 20.
        return std::clamp(static_cast<int>((v - low) / span * (rowsOfPixels - 1) + 0.5f), 0,
                          rowsOfPixels - 1);
      };
      for (size_t c = 0; c < lows_.size(); ++c) {
        if (std::isnan(mins_[c])) continue;
        for (int y = pixelOf(mins_[c]); y <= pixelOf(maxs_[c]); ++y) {
          uint16_t& n = passes_[static_cast<size_t>(y) * columns + c];
          // Saturates instead of wrapping past 65535.
          if (n < std::numeric_limits<uint16_t>::max()) ++n;
        }
      }
    }
  }
  DrawPasses(columns, rowsOfPixels);
  update();
}

void OverviewStrip::DrawPasses(int columns, int rowsOfPixels) {
  picture_ = QImage(columns, rowsOfPixels, QImage::Format_ARGB32_Premultiplied);
  picture_.fill(Qt::transparent);
  const uint16_t most = passes_.empty() ? 0 : *std::max_element(passes_.begin(), passes_.end());
  if (most == 0) return;
  for (int y = 0; y < rowsOfPixels; ++y) {
    // Pixel row 0 of the counts is the lowest reading: the picture's bottom.
    auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(rowsOfPixels - 1 - y));
    for (int c = 0; c < columns; ++c) {
      const uint16_t n = passes_[static_cast<size_t>(y) * columns + c];
      if (n == 0) continue;
      // The count is scaled by the largest over the strip: with most 4, n 2 gives 70 + 185 * 2 / 4
      // = 162.
      const int alpha = kFaintestPass + (255 - kFaintestPass) * n / most;
      line[c] = qPremultiply(qRgba(kEnvelope.red(), kEnvelope.green(), kEnvelope.blue(), alpha));
    }
  }
}

double OverviewStrip::RowAtX(int x) const {
  const int columns = std::max(1, width());
  x = std::clamp(x, 0, columns - 1);
  // Maps the pixel's centre to a row: with 200 columns and 1,000 rows, x 0 gives 2.5.
  return (x + 0.5) * static_cast<double>(rows_) / columns;
}

std::pair<int, int> OverviewStrip::MarkedColumns() const {
  // Unzoomed or empty, no range is marked.
  if (!view_.zoomed || rows_ <= 0) return {-1, -1};
  const int columns = std::max(1, width());
  const double perRow = static_cast<double>(columns) / static_cast<double>(rows_);
  const int first = std::clamp(static_cast<int>(std::floor(view_.xFirst * perRow)), 0, columns - 1);
  const int last =
      std::clamp(static_cast<int>(std::ceil(view_.xLast * perRow)) - 1, first, columns - 1);
  return {first, last};
}

void OverviewStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  // The picture is kMargin pixels shorter than the widget at each end, so it starts below the top
  // margin.
  p.drawImage(0, kMargin, picture_);
  const auto [first, last] = MarkedColumns();
  if (first >= 0) {
    const QRect stretch(first, 0, last - first + 1, height());
    p.fillRect(stretch, kViewFill);
    p.setPen(kViewEdge);
    p.drawRect(stretch.adjusted(0, 0, -1, -1));
  }
  p.setPen(kFrame);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void OverviewStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Refresh();
}

void OverviewStrip::mousePressEvent(QMouseEvent* event) {
  // Only a left press on a strip with rows asks for a new centre.
  if (event->button() != Qt::LeftButton || rows_ <= 0) return;
  emit CentreRequested(RowAtX(event->position().toPoint().x()));
}

void OverviewStrip::mouseMoveEvent(QMouseEvent* event) {
  // Dragging with the left button held keeps asking, so the view follows the mouse.
  if (!(event->buttons() & Qt::LeftButton) || rows_ <= 0) return;
  emit CentreRequested(RowAtX(event->position().toPoint().x()));
}

}  // namespace fbg::ui
