#include "ui/graph/graph_zoom_curve.h"

#include <QLine>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/physical_value.h"
#include "ui/graph/column_summary.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/segment_raster.h"

namespace fbg::ui {

struct ZoomedCurveBuffers::Parts {
  // The columns of one curve, reduced: n columns at plot columns columns[k],
  // spans[k] when it holds two samples or more, its first, extreme and last
  // rows in ys[4k .. 4k + 3]; ys[4n] and ys[4n + 1] are the rows of the
  // samples before and after the view.
  struct Reduced {
    int n = 0;
    std::vector<int> columns;
    std::vector<uint8_t> spans;
    std::vector<int> ys;
  };
  struct NaNSpan {
    int k, begin, end;
  };
  std::vector<QLine> lines;            // of the curve being drawn, for the painter
  std::optional<ShortSegments> steps;  // for the images' stride
  std::vector<int64_t> starts;         // ColumnStarts of forView
  ZoomedX forView{PlotArea{-1, -1}, 0.0, 0.0};
  std::vector<float> values;     // the samples copied out
  std::vector<int> ys;           // their pixel rows (every segment)
  std::vector<int> rows;         // pixel rows of the reduced samples
  std::vector<float> fours;      // first, lowest, highest, last per column
  std::vector<NaNSpan> withNaN;  // columns mapped sample by sample
  Reduced reduced;
};

ZoomedCurveBuffers::ZoomedCurveBuffers() : parts_(std::make_unique<Parts>()) {}
ZoomedCurveBuffers::~ZoomedCurveBuffers() = default;

namespace {

using Buffers = ZoomedCurveBuffers::Parts;
using Reduced = Buffers::Reduced;

// A zoomed row with its source's numbering read once.
struct SourceRow {
  const ZoomedRow& row;
  int64_t start;
  int count;
};

// Where one curve's pixels go. Segments with both ends in the plot are
// written straight into the image (per-column drawing) or handed to the
// painter (the every-segment reference, as the live view's); segments across
// the plot's edge are clipped by DrawSegmentClipped either way. Without an
// image to write to, everything goes to the painter, clipped to the plot.
class CurveSink {
 public:
  CurveSink(const CurveContext& ctx, int colour, const QRect& clip)
      : ctx_(ctx),
        colour_(CurveColours()[colour]),
        rgb_(colour_.rgb()),
        clip_(clip),
        left_(clip.left()),
        right_(clip.right()),
        top_(clip.top()),
        bottom_(clip.bottom()),
        pixels_(ctx.pixels.bits != nullptr),
        direct_(pixels_ && ctx.drawing == CurveDrawing::kPerColumn),
        lines_(ctx.zoomed.parts().lines) {
    lines_.clear();
    if (direct_) steps_ = &Steps(ctx.zoomed.parts(), ctx.pixels);
  }
  ~CurveSink() {
    if (lines_.empty()) return;
    ctx_.painter.save();
    if (!pixels_) ctx_.painter.setClipRect(clip_);
    ctx_.painter.setPen(ThinPen(colour_));
    ctx_.painter.drawLines(lines_.data(), static_cast<int>(lines_.size()));
    ctx_.painter.restore();
  }
  CurveSink(const CurveSink&) = delete;
  CurveSink& operator=(const CurveSink&) = delete;

  [[gnu::always_inline]] void Segment(QPoint a, QPoint b) {
    if (!pixels_) {
      lines_.emplace_back(a, b);
    } else if (!Inside(a) || !Inside(b)) {
      DrawSegmentClipped(ctx_.pixels, a, b, rgb_, clip_);
    } else if (!direct_) {
      lines_.emplace_back(a, b);
    } else if (!steps_->Draw(ctx_.pixels, a, b, rgb_)) {
      DrawSegment(ctx_.pixels, a, b, rgb_);
    }
  }
  // The vertical run of a column at x (inside the plot) from y0 to y1 (y0 <= y1).
  void Span(int x, int y0, int y1) {
    if (!pixels_) {
      lines_.emplace_back(x, y0, x, y1);
      return;
    }
    const int top = std::max(y0, top_);
    const int bottom = std::min(y1, bottom_);
    for (int y = top; y <= bottom; ++y) ctx_.pixels.Row(y)[x] = rgb_;
  }

 private:
  bool Inside(QPoint p) const {
    return p.x() >= left_ && p.x() <= right_ && p.y() >= top_ && p.y() <= bottom_;
  }
  static const ShortSegments& Steps(Buffers& b, const PixelTarget& t) {
    if (!b.steps || b.steps->Stride() != t.stride) b.steps.emplace(t.stride);
    return *b.steps;
  }

  const CurveContext& ctx_;
  QColor colour_;
  QRgb rgb_;
  QRect clip_;
  int left_, right_, top_, bottom_;  // of the clip, for the test of every segment
  bool pixels_;
  bool direct_;
  const ShortSegments* steps_ = nullptr;
  // Kept from curve to curve, so a pass does not allocate them anew.
  std::vector<QLine>& lines_;
};

// Absolute first sample of every plot column (column c at x = left + c),
// and of the column after the last. The same for every row of a pass, so it
// is kept until the view or the plot change.
const std::vector<int64_t>& ColumnStarts(Buffers& b, const ZoomedX& zx) {
  std::vector<int64_t>& starts = b.starts;
  ZoomedX& forView = b.forView;
  if (forView.plot != zx.plot || forView.first != zx.first || forView.span != zx.span) {
    starts.resize(static_cast<size_t>(zx.plot.width) + 2);
    for (int c = 0; c <= zx.plot.width + 1; ++c) starts[c] = zx.FirstSampleAt(zx.plot.left + c);
    forView = zx;
  }
  return starts;
}

// The samples of a row a view needs, from one before its first to one after
// its last, copied out of the ring (and converted to physical values).
const std::vector<float>& CopySamples(const CurveContext& ctx, const SourceRow& r, int from,
                                      int to) {
  std::vector<float>& values = ctx.zoomed.parts().values;
  values.resize(static_cast<size_t>(to - from));
  r.row.source->Read(r.start + from, r.start + to, values.data());
  if (r.row.physical) {
    for (float& v : values) v = PhysicalValue(ctx.tables, r.row.channel, r.row.sensor, v);
  }
  return values;
}

// Every segment between samples from .. to - 1.
void DrawChain(const CurveContext& ctx, CurveSink& sink, const ZoomedX& zx, const SourceRow& r,
               int from, const std::vector<float>& values) {
  const GraphViewport& v = ctx.options.View;
  const int n = static_cast<int>(values.size());
  std::vector<int>& ys = ctx.zoomed.parts().ys;
  ys.resize(static_cast<size_t>(n));
  ValuesToRows(values.data(), ys.data(), n, v.yMin, v.yMax, ctx.h);
  // x from the columns' first samples, walked along with the samples,
  // instead of a division per sample; outside the plot from the mapping.
  const std::vector<int64_t>& starts = ColumnStarts(ctx.zoomed.parts(), zx);
  const int64_t* start = starts.data();
  const int64_t end = starts.back();
  int c = 0;
  auto xOf = [&](int64_t s) {
    if (s < start[0] || s >= end) return zx.X(s);
    while (start[c + 1] <= s) ++c;
    return zx.plot.left + c;
  };
  QPoint previous(xOf(r.start + from), ys[0]);
  for (int k = 1; k < n; ++k) {
    const QPoint p(xOf(r.start + from + k), ys[k]);
    sink.Segment(previous, p);
    previous = p;
  }
}

// Up to this many samples per column on average, every sample is mapped to
// its pixel row and the rows are reduced per column; with more, the values
// are reduced and four of them mapped per column. The same pixels either
// way; the number of values mapped decides which is cheaper.
constexpr int kRowsReducedUpTo = 4;

// The plot columns holding samples of the view: calls take(c, begin, end)
// for each, with the column's samples begin .. end - 1 counted from `from`.
template <typename Take>
void ForEachColumn(const int64_t* start, const ZoomedX& zx, const SourceRow& r, int from,
                   int firstVisible, int endVisible, Take take) {
  auto logical = [&](int64_t s) {
    return static_cast<int>(std::clamp<int64_t>(s - r.start, firstVisible, endVisible)) - from;
  };
  int begin = logical(start[0]);
  for (int c = 0; c <= zx.plot.width; ++c) {
    const int end = logical(start[c + 1]);
    if (begin < end) take(c, begin, end);
    begin = end;
  }
}

// Reduced column n: plot column `column` holding `samples` samples, its
// summary s into four (first, lowest, highest, last).
template <typename T>
void KeepColumn(const ColumnSummaryOf<T>& s, T* four, Reduced& out, int n, int column,
                int samples) {
  four[0] = s.first;
  four[1] = s.lo;
  four[2] = s.hi;
  four[3] = s.last;
  out.columns[n] = column;
  out.spans[n] = samples > 1;
}

// Few samples per column: every one mapped, the rows reduced.
void ReduceRows(const CurveContext& ctx, const ZoomedX& zx, const SourceRow& r, int from,
                int firstVisible, int endVisible, const std::vector<float>& values, Reduced& out) {
  const GraphViewport& v = ctx.options.View;
  const int count = static_cast<int>(values.size());
  std::vector<int>& rows = ctx.zoomed.parts().rows;
  rows.resize(static_cast<size_t>(count));
  // NaN lands on the bottom edge like any row.
  ValuesToRows(values.data(), rows.data(), count, v.yMin, v.yMax, ctx.h);
  int* y = out.ys.data();
  int n = 0;
  ForEachColumn(ColumnStarts(ctx.zoomed.parts(), zx).data(), zx, r, from, firstVisible, endVisible,
                [&](int c, int begin, int end) {
                  KeepColumn(Summarise(rows.data(), begin, end), y + 4 * n, out, n, c, end - begin);
                  ++n;
                });
  y[4 * n] = rows[0];
  y[4 * n + 1] = rows[count - 1];
  out.n = n;
}

// Many samples per column: the values reduced, four of them mapped.
void ReduceValues(const CurveContext& ctx, const ZoomedX& zx, const SourceRow& r, int from,
                  int firstVisible, int endVisible, const std::vector<float>& values,
                  Reduced& out) {
  const GraphViewport& v = ctx.options.View;
  using Span = Buffers::NaNSpan;
  std::vector<float>& fours = ctx.zoomed.parts().fours;
  std::vector<Span>& withNaN = ctx.zoomed.parts().withNaN;
  fours.resize(out.ys.size());
  withNaN.clear();
  const float* p = values.data();
  float* f = fours.data();
  int n = 0;
  ForEachColumn(ColumnStarts(ctx.zoomed.parts(), zx).data(), zx, r, from, firstVisible, endVisible,
                [&](int c, int begin, int end) {
                  bool nan = false;
                  const ColumnSummary s = Summarise(p, begin, end, &nan);
                  if (nan) withNaN.push_back(Span{n, begin, end});
                  KeepColumn(s, f + 4 * n, out, n, c, end - begin);
                  ++n;
                });
  f[4 * n] = p[0];
  f[4 * n + 1] = values.back();
  ValuesToRows(f, out.ys.data(), 4 * n + 2, v.yMin, v.yMax, ctx.h);
  // NaN lands on the bottom edge, which no extreme tells: such a column's
  // span comes from its samples one by one.
  std::vector<int>& rows = ctx.zoomed.parts().rows;
  for (const Span& c : withNaN) {
    rows.resize(static_cast<size_t>(c.end - c.begin));
    ValuesToRows(p + c.begin, rows.data(), c.end - c.begin, v.yMin, v.yMax, ctx.h);
    const ColumnSummaryOf<int> s = Summarise(rows.data(), 0, c.end - c.begin);
    out.ys[4 * c.k + 1] = s.lo;
    out.ys[4 * c.k + 2] = s.hi;
  }
  out.n = n;
}

// Per plot column the span of its samples, and the segments joining each
// column's last sample to the next one's first: the pixels of every segment
// between the samples. The samples before and after the view (if any) join
// it from outside.
void DrawColumns(const CurveContext& ctx, CurveSink& sink, const ZoomedX& zx, const SourceRow& r,
                 int from, int firstVisible, int endVisible, const std::vector<float>& values) {
  Reduced& reduced = ctx.zoomed.parts().reduced;
  const size_t most = static_cast<size_t>(zx.plot.width) + 1;
  reduced.columns.resize(most);
  reduced.spans.resize(most);
  reduced.ys.resize(4 * most + 2);
  if (endVisible - firstVisible <= kRowsReducedUpTo * static_cast<int>(most)) {
    ReduceRows(ctx, zx, r, from, firstVisible, endVisible, values, reduced);
  } else {
    ReduceValues(ctx, zx, r, from, firstVisible, endVisible, values, reduced);
  }
  const int n = reduced.n;
  const int* ys = reduced.ys.data();
  bool joined = from < firstVisible;
  QPoint previous(zx.X(r.start + from), ys[4 * n]);
  for (int k = 0; k < n; ++k) {
    const int* y = &ys[4 * k];
    const int x = zx.plot.left + reduced.columns[k];
    if (joined) sink.Segment(previous, QPoint(x, y[0]));
    // First and last lie between the extremes.
    if (reduced.spans[k]) sink.Span(x, std::min(y[1], y[2]), std::max(y[1], y[2]));
    previous = QPoint(x, y[3]);
    joined = true;
  }
  const int last = from + static_cast<int>(values.size()) - 1;
  if (last >= endVisible) sink.Segment(previous, QPoint(zx.X(r.start + last), ys[4 * n + 1]));
}

}  // namespace

QRect ZoomedClip(const PlotArea& plot, int w, int h) {
  const QRect rect(plot.left, kGraphMargin, plot.width + 1, PlotHeight(h) + 1);
  return rect.intersected(QRect(0, 0, w, h));
}

bool DrawZoomedCurve(const CurveContext& ctx, int colour, const ZoomedRow& zr) {
  if (zr.source == nullptr || zr.source->Count() <= 0) return false;
  const SourceRow r{zr, zr.source->FirstFrame(), zr.source->Count()};
  const GraphViewport& v = ctx.options.View;
  const int w = ctx.pixels.bits != nullptr ? ctx.pixels.w : ctx.plot.Right() + 1;
  const QRect clip = ZoomedClip(ctx.plot, w, ctx.h);
  if (clip.isEmpty() || ctx.plot.width <= 0) return true;
  const ZoomedX zx{ctx.plot, v.xFirst, v.xLast - v.xFirst};
  auto logical = [&](int64_t s) {
    return static_cast<int>(std::clamp<int64_t>(s - r.start, 0, r.count));
  };
  const int firstVisible = logical(zx.FirstSampleAt(ctx.plot.left));
  const int endVisible = logical(zx.FirstSampleAt(ctx.plot.Right() + 1));
  const int from = std::max(firstVisible - 1, 0);
  const int to = std::min(endVisible + 1, r.count);
  if (to - from < 2) return true;  // no segment reaches the view
  const std::vector<float>& values = CopySamples(ctx, r, from, to);
  CurveSink sink(ctx, colour, clip);
  if (ctx.drawing == CurveDrawing::kEverySegment ||
      endVisible - firstVisible <= ctx.plot.width + 1) {
    DrawChain(ctx, sink, zx, r, from, values);
  } else {
    DrawColumns(ctx, sink, zx, r, from, firstVisible, endVisible, values);
  }
  return true;
}

}  // namespace fbg::ui
