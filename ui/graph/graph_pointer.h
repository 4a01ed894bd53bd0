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

namespace fbg::ui {

class GraphView;
class ReadoutOverlay;

class GraphPointer : public QObject {
  Q_OBJECT

 public:
  // Watches view (which owns it) and lays its overlay over it.
  explicit GraphPointer(GraphView* view);

  // The label's text now; empty while no read-out is shown.
  QString ReadoutText() const;

 signals:
  // A legend line was clicked: the window switches that curve off or on.
  void LegendClicked(int channel, int sensor);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool LegendPress(QPoint at);

  GraphView* view_;
  ReadoutOverlay* overlay_;
};

}  // namespace fbg::ui
