#pragma once
// The graph's picture, kept from pass to pass by the view that owns it. The
// live multi-sensor curves are a strip chart (live_strip.h): a pass scrolls
// them and draws only the columns new readings reach. The ground (white and
// grid) and the axes, labels and legend are layers drawn again only when
// they change (size, plot, range, unit, labels, legend). Single-sensor
// drawings, spectra and zoomed views are drawn whole every pass
// (RenderWholeGraph), as each of their passes may change every pixel.
//
// Threads: the thread that owns the picture (the window thread for the
// view's); the tables are read without a lock.

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <vector>

#include "core/tables.h"
#include "ui/graph/graph_layout.h"
#include "ui/graph/graph_render.h"
#include "ui/graph/graph_zoom_curve.h"
#include "ui/graph/live_strip.h"
#include "ui/graph/recording_source.h"
#include "ui/graph/strip_layer.h"
#include "ui/graph/whole_curve_buffers.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

class GraphPicture {
 public:
  // One graph pass at size (the graph area's), as RenderWholeGraph describes
  // it: status, range resets, curves, automatic ranging, axes. The picture
  // is Image() afterwards.
  GraphPassReport Pass(Tables& tables, DisplayOptions& options, QSize size);
  // The picture again from the tables as they stand, with options as the
  // last pass left them, at size: no range reset taken, no automatic
  // ranging. Returns where it put things.
  GraphLayout Redraw(const Tables& tables, DisplayOptions options, QSize size);
  // A recording's picture (graph_recording.h) at size in place of the live
  // one, with the options' view in rows; the next live pass draws
  // everything. Returns where it put things.
  GraphLayout RecordingPass(RecordingRows& rows, const DisplayOptions& options, QSize size,
                            QString* failure = nullptr);
  // No picture, as before the first pass.
  void Clear();
  // The picture of the last pass (null before the first).
  const QImage& Image() const { return image_; }
  // The part of Image() the last Pass changed: the rows of the curves'
  // region that were written while only the curves moved, else the whole
  // picture.
  const QRegion& LastChanged() const { return changed_; }
  // The next pass draws everything.
  void Forget();
  // What the last live pass drew: the whole picture, or how many columns.
  bool LastPassFull() const { return lastFull_; }
  int LastColumnsDrawn() const { return lastColumns_; }

 private:
  // The live multi-sensor pass; false when the picture cannot hold it (too
  // small an area).
  bool KeptPass(const Tables& tables, DisplayOptions& options, QSize size, bool redraw,
                GraphPassReport& report);
  void DrawLayers(QSize size, const PlotArea& plot, const DisplayOptions& shown,
                  const QString& unit, const std::vector<LegendEntry>& legend,
                  const std::vector<QString>& xTexts);

  QImage image_;
  QImage ground_;               // white and grid
  QImage axes_;                 // the ground with legend, axes and labels
  std::vector<int> topPixels_;  // pixels of the curves' region that axes_ draws over them
  std::vector<LegendHit> hits_;
  StripLayer layer_;
  LiveStrip strip_;
  // For the pictures drawn whole.
  ZoomedCurveBuffers zoomed_;
  WholeCurveBuffers whole_;
  // What the layers were drawn for.
  struct LayerKey {
    QSize size;
    PlotArea plot;
    float ymin = 0, ymax = 0;
    int decimals = 0;
    int xSpan = 0;
    QString unit;
    std::vector<LegendEntry> legend;
    std::vector<QString> xTexts;
  };
  bool layersValid_ = false;
  LayerKey layers_;
  bool joinsDrawn_ = false;  // the image holds lines outside the curves' region
  // The plot's place, which costs text measuring: kept for what it depends on.
  struct PlotKey {
    int w = -1, h = -1, curves = -1;
    float ymin = 0, ymax = 0;
    bool physical = false;
    bool operator==(const PlotKey&) const = default;
  };
  PlotKey plotKey_;
  PlotArea plot_;
  bool lastFull_ = false;
  int lastColumns_ = 0;
  QRegion changed_;
  std::vector<QRect> changedRows_;  // kept for its capacity
};

// One whole pass into image (its size is the graph area), as GraphPicture
// does it: kPerColumn through a picture of its own, kEverySegment the
// reference drawing of every sample on its own (RenderWholeGraph).
GraphPassReport RenderGraph(QImage& image, Tables& tables, DisplayOptions& options,
                            CurveDrawing drawing = CurveDrawing::kPerColumn);

}  // namespace fbg::ui
