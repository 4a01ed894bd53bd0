#pragma once
// The one raster of the graph's curves: a ReducedCurve (curve_columns.h)
// drawn into a sink as per column the vertical span of its samples, and
// from each column's last sample a join to the next one's first. A join to
// the next column runs through the columns between (line_runs.h); two
// entries in one column (every sample drawn on its own) join by a span. So
// the reduced curve and the curve of every sample set the same pixels.
//
// Sinks: the live strip's layer (LayerSink), an image (ImageSink: whole
// pictures, zoomed views), or lines for a painter (LinesSink: scaled
// pictures, SVG). Each takes columns and rows of the plot (0, 0 at the
// plot's top-left corner) and clips.
//
// Threads: the caller's.

#include <QLine>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/graph/curve_columns.h"
#include "ui/graph/line_runs.h"
#include "ui/graph/pixel_target.h"
#include "ui/graph/strip_layer.h"

namespace fbg::ui {

// Where a curve's first and last drawn points lie (any: it has one).
struct CurveEnds {
  bool any = false;
  int firstX = 0, firstY = 0, lastX = 0, lastY = 0;
};

template <typename Sink>
CurveEnds RasterCurve(const ReducedCurve& r, Sink& sink) {
  CurveEnds e;
  if (r.n == 0) return e;
  const int* rows = r.rows.data();
  e.any = true;
  e.firstX = r.x[0];
  e.firstY = rows[0];
  e.lastX = r.x[r.n - 1];
  e.lastY = rows[4 * r.n - 1];
  if (r.samples < 2) return e;  // a curve of one point draws nothing
  sink.Span(r.x[0], std::min(rows[1], rows[2]), std::max(rows[1], rows[2]));
  int px = r.x[0], py = rows[3];
  for (int k = 1; k < r.n; ++k) {
    const int x = r.x[k];
    const int* y = &rows[4 * k];
    sink.Step(px, py, x, y[0], std::min(y[1], y[2]), std::max(y[1], y[2]));
    px = x;
    py = y[3];
  }
  return e;
}

// A step of a sink that draws it as it comes: the join from (px, py) to
// (x, y), then the span lo .. hi of column x (y lies within it).
template <typename Sink>
void JoinThenSpan(Sink& sink, int px, int py, int x, int y, int lo, int hi) {
  if (x == px) {
    sink.Span(x, std::min(py, y), std::max(py, y));
  } else {
    sink.Join(px, py, x, y);
  }
  sink.Span(x, lo, hi);
}

// The live strip's layer, in one colour.
struct LayerSink {
  StripLayer& layer;
  uint32_t colour;
  void Span(int x, int y0, int y1) { layer.Span(x, y0, y1, colour); }
  void Join(int px, int py, int x, int y) { layer.Line(px + 1, py, x, y, colour); }
  void Step(int px, int py, int x, int y, int lo, int hi) {
    JoinThenSpan(*this, px, py, x, y, lo, hi);
  }
};

// An image's pixels: the plot's column 0 at left, row 0 at top, clipped to
// clip (image coordinates, within the image).
class ImageSink {
 public:
  ImageSink(const PixelTarget& t, int left, int top, const QRect& clip, QRgb rgb)
      : t_(t),
        left_(left),
        top_(top),
        first_(clip.left() - left),
        last_(clip.right() - left),
        rowFirst_(clip.top() - top),
        rowLast_(clip.bottom() - top),
        rgb_(rgb) {}
  void Span(int x, int y0, int y1) {
    if (x < first_ || x > last_) return;
    y0 = std::max(y0, rowFirst_);
    y1 = std::min(y1, rowLast_);
    if (y0 > y1) return;
    // Locals: a pixel written through the image's bits could be the
    // target's own fields for all the compiler knows.
    auto* pixel = reinterpret_cast<uchar*>(t_.Row(top_ + y0) + left_ + x);
    const qsizetype stride = t_.stride;
    const QRgb rgb = rgb_;
    for (int y = y0; y <= y1; ++y, pixel += stride) *reinterpret_cast<QRgb*>(pixel) = rgb;
  }
  // The join's run in column x and the span lo .. hi there overlap (y lies
  // in both): the pixels of their union are set once. A join to the next
  // column (or within one) is that column's run alone, a union of one span.
  [[gnu::always_inline]] void Step(int px, int py, int x, int y, int lo, int hi) {
    if (x <= px + 1) {
      if (x < px) {
        Span(x, lo, hi);  // nothing of a join runs backwards
      } else {
        Span(x, std::min(py, lo), std::max(py, hi));
      }
      return;
    }
    // Above or below the clip at both ends: nothing of the join is seen.
    if ((py < rowFirst_ && y < rowFirst_) || (py > rowLast_ && y > rowLast_)) {
      Span(x, lo, hi);
      return;
    }
    if (px + 1 >= first_ && x <= last_ && std::min({py, y, lo}) >= rowFirst_ &&
        std::max({py, y, hi}) <= rowLast_) {
      StepInside(px, py, x, y, lo, hi);
      return;
    }
    ForEachLineRun(px + 1, py, x, y, first_, last_, [this, x, lo, hi](int cx, int a, int b) {
      int top = std::min(a, b);
      int bottom = std::max(a, b);
      if (cx == x) {
        top = std::min(top, lo);
        bottom = std::max(bottom, hi);
      }
      Span(cx, top, bottom);
    });
  }

 private:
  // A step wholly inside the clip. Each column's run starts at the row where
  // the one before ended (line_runs.h), one pixel to the right, so the
  // pixels are reached by walking a pointer: no clipping, no row address.
  [[gnu::always_inline]] void StepInside(int px, int py, int x, int y, int lo, int hi) {
    const QRgb rgb = rgb_;
    if (py == y) {
      // Level (a steady reading): the join's runs are one row, filled as a
      // row; then column x's span, which holds y.
      QRgb* row = t_.Row(top_ + py) + left_;
      std::fill(row + px + 1, row + x, rgb);
      auto* pixel = reinterpret_cast<uchar*>(t_.Row(top_ + lo) + left_ + x);
      for (int r = lo; r <= hi; ++r, pixel += t_.stride) *reinterpret_cast<QRgb*>(pixel) = rgb;
      return;
    }
    const qsizetype stride = t_.stride;
    auto* pixel = reinterpret_cast<uchar*>(t_.Row(top_ + py) + left_ + px + 1);
    ForEachLineRun(
        px + 1, py, x, y, px + 1, x, [&](int cx, int a, int b) __attribute__((always_inline)) {
          if (cx == x) {
            // The last column: its run and the span lo .. hi together.
            const int first = std::min({a, b, lo});
            const int last = std::max({a, b, hi});
            pixel += (first - a) * stride;
            for (int row = first; row <= last; ++row, pixel += stride)
              *reinterpret_cast<QRgb*>(pixel) = rgb;
            return;
          }
          const qsizetype step = b >= a ? stride : -stride;
          for (int n = (b >= a ? b - a : a - b) + 1; n > 0; --n, pixel += step)
            *reinterpret_cast<QRgb*>(pixel) = rgb;
          pixel += static_cast<qsizetype>(sizeof(QRgb)) - step;
        });
  }

  PixelTarget t_;
  int left_, top_;
  int first_, last_, rowFirst_, rowLast_;
  QRgb rgb_;
};

// Lines for a painter (a device without pixels of its own: SVG, a scaled
// picture): each span a vertical line, each join the segment between the two
// points. The painter clips.
struct LinesSink {
  std::vector<QLine>& lines;
  int left;
  int top;
  void Span(int x, int y0, int y1) { lines.emplace_back(left + x, top + y0, left + x, top + y1); }
  void Join(int px, int py, int x, int y) {
    lines.emplace_back(left + px, top + py, left + x, top + y);
  }
  void Step(int px, int py, int x, int y, int lo, int hi) {
    JoinThenSpan(*this, px, py, x, y, lo, hi);
  }
};

}  // namespace fbg::ui
