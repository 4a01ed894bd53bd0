#pragma once
// The pointer over the graph: a cross-hair with the read-out label while the
// mouse hovers over the plot, and clicks on legend lines, which switch their
// curve off and on. It watches the graph's events from outside (an event
// filter), so the graph's own mouse handling (zoom, pan) stays as it is: a
// left press on a legend line is taken here and goes no further; every other
// event passes on untouched. The cross-hair is painted by a child that lets
// every mouse event through to the graph.
//
// Threads: window thread only.

#include <QObject>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "core/tables.h"
#include "ui/graph/graph_layout.h"
#include "ui/graph/graph_readout.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

class ReadoutOverlay;

// What the pointer reads of the picture it points into (the graph view).
class PointedPicture {
 public:
  // Where the picture shown put things, and what it was drawn from (no
  // tables before the first pass).
  virtual const GraphLayout& LastLayout() const = 0;
  virtual const Tables* LastTables() const = 0;
  virtual const DisplayOptions& LastOptions() const = 0;
  // The read-out at a pixel of the picture shown: from the tables of the
  // last pass (ReadoutAt), or from what else the picture shows.
  virtual Readout ReadoutOfPixel(QPoint at) const;

 protected:
  ~PointedPicture() = default;
};

class GraphPointer : public QObject {
  Q_OBJECT

 public:
  // Watches view (which owns it and shows picture) and lays its overlay
  // over it.
  GraphPointer(QWidget* view, const PointedPicture* picture);

  // The label's text now; empty while no read-out is shown.
  QString ReadoutText() const;

 signals:
  // A legend line was clicked: the window switches that curve off or on.
  void LegendClicked(int channel, int sensor);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool LegendPress(QPoint at);

  QWidget* view_;
  const PointedPicture* picture_;
  ReadoutOverlay* overlay_;
};

}  // namespace fbg::ui
