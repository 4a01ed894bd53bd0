#pragma once
// The graph area (group box 1018): shows the last finished picture of the
// trend or spectrum graph. It owns the picture (GraphPicture), which a pass
// brings up to date off-screen before the area is repainted from it, so the
// area never shows a half-drawn graph.
//
// Threads: window thread only.

#include <QImage>
#include <QWidget>
#include <memory>

#include "core/tables.h"
#include "ui/graph/graph_layout.h"
#include "ui/graph/graph_picture.h"
#include "ui/graph/graph_pointer.h"
#include "ui/graph/recording_source.h"
#include "ui/view_state/display_options.h"

class QRubberBand;
class QTimer;

namespace fbg::review {
class RecordingReader;
}  // namespace fbg::review

namespace fbg::ui {

class GraphView : public QWidget, public PointedPicture {
  Q_OBJECT

 public:
  explicit GraphView(QWidget* parent = nullptr);

  // Draws the graph of the present tables and options at the widget's present
  // size and shows it. Called by RefreshPass before ListPass. The report says
  // which dialog fields (1053, 1019, 1020) to rewrite. Clears the tables'
  // spectrum reset flags when it acts on them.
  GraphPassReport GraphPass(Tables& tables, DisplayOptions& options);

  // The picture shown now (null before the first pass).
  const QImage& LastImage() const { return picture_.Image(); }
  // Where the picture shown put things (drawn: false before the first pass
  // and while a stretched old picture is shown), and the tables and options
  // it was drawn from (no tables before the first pass).
  const GraphLayout& LastLayout() const override { return layout_; }
  const Tables* LastTables() const override { return tables_; }
  const DisplayOptions& LastOptions() const override { return axesOptions_; }
  // The cross-hair read-out and the legend clicks.
  const GraphPointer& Pointer() const { return *pointer_; }

  // "暂停显示": the operator holds the picture (and the list) to look at it;
  // the window skips its drawing passes while acquisition, recording and
  // jump monitoring carry on. Toggled by Space on the graph or its menu.
  bool DisplayPaused() const { return paused_; }
  void SetDisplayPaused(bool paused);

  // The graph for a report: scale 1 is the picture shown, pixel for pixel;
  // 2 draws it again at twice the pixels (same layout, sharper).
  QImage Picture(int scale) const;
  // The graph as vector drawing at the area's size; false when the file
  // cannot be written.
  bool SaveSvg(const QString& path) const;
  // "复制": the picture shown onto the clipboard.
  void CopyPicture() const;

  // The operator's view: zoomed and panned with the mouse and the keys
  // (graph_view_zoom.cpp), or live (not zoomed). SetView draws the view at
  // once from the tables of the last pass as they stand (the window's passes
  // may be held or stopped) and reports it through ViewChanged; a default
  // GraphViewport returns to the live view. Nothing happens before the
  // first pass or while "刷新曲线" is off.
  const GraphViewport& View() const { return axesOptions_.View; }
  void SetView(const GraphViewport& view);

  // Shows a recording in place of the live history; nullptr returns to live
  // (the live view as it was before, not zoomed). The reader must outlive its
  // showing (the window owns it and calls ShowRecording(nullptr) before
  // destroying it). While a recording is shown, the view's samples are the
  // recording's rows 0 .. Rows()-1: View()/SetView()/ViewChanged speak in rows
  // (xFirst/xLast), the first showing is the whole run read so far, and the
  // view redraws by itself while the reader still fills (a timer of its own,
  // about 10 per second, stopping once Finished()), whether or not the window's
  // passes run (they stop while the link is closed). The window's passes draw
  // the recording with their options (curves shown, hidden, single sensor,
  // wavelength or physical value, range and automatic range), never the
  // tables. A default view (Home, double click) is the whole run again, which
  // follows the reading as it grows.
  void ShowRecording(const fbg::review::RecordingReader* recording);
  const fbg::review::RecordingReader* ShownRecording() const;
  // The recording's view is the whole run, following the reading (no
  // stretch chosen by the operator yet).
  bool FollowsRecording() const { return recording_ != nullptr && following_; }
  // Why rows of the recording could not be read again for the last picture
  // (the file changed or went away); empty when they were.
  const QString& RecordingFailure() const { return recordingFailure_; }

  // "保存数据...": the data of what the graph shows as CSV, the live curves
  // (WriteViewCsv of tables and options) or the recording's view
  // (WriteRecordingViewCsv). False with the reason in *error.
  bool WriteDataCsv(const QString& path, const Tables& tables, const DisplayOptions& options,
                    QString* error) const;

  // PointedPicture: a recording's read-out comes from its rows.
  Readout ReadoutOfPixel(QPoint at) const override;

 signals:
  // The area changed size: the picture shown is stale until the next pass.
  void AreaResized();
  // The hold was taken or released; on release the window draws at once.
  void DisplayPausedChanged(bool paused);
  // "保存图像..." from the graph's menu (scale 1 or 2): the window asks where.
  void SaveImageRequested(int scale);
  // "保存数据...": the shown curves' data as CSV; the window asks where.
  void SaveDataRequested();
  // The view changed (zoom, pan, box, return to live): the window keeps it
  // in its display options, so that its passes draw it.
  void ViewChanged(const fbg::ui::GraphViewport& view);
  // The shown recording grew or finished (for the banner and overview).
  void RecordingRedrawn();
  // "应用视图范围": the zoomed view's Y range is to become the graph's range
  // (GraphYMin/GraphYMax and the range fields).
  void ApplyViewRangeRequested(float yMin, float yMax);
  // A legend line was clicked: the window switches its curve off or on.
  void LegendLineClicked(int channel, int sensor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void OpenMenu(const QPoint& globalPos);
  // The graph again at the area's size from the tables as they stand, with
  // the options of the last pass (and the present view).
  void DrawAgain();
  // Zoom and pan (graph_view_zoom.cpp).
  bool CanMoveView() const;
  GraphViewport ShownView() const;  // the view zoomed, or the live one's samples
  bool ViewKey(const QKeyEvent& event);
  void NoteLayout(const GraphLayout& drawn, PlotArea plot);
  double MaxViewSpan() const;  // widest view: the live limit or the whole run
  // A recording (graph_view_recording.cpp).
  GraphPassReport RecordingPass(const DisplayOptions& options);
  void DrawRecording();
  void RecordingTick();
  GraphViewport FollowedView() const;
  void SetRecordingView(const GraphViewport& view);
  QImage RecordingPicture(int scale) const;

  enum class Drag { kNone, kPan, kBox };
  Drag drag_ = Drag::kNone;
  QPoint pressAt_;
  bool moved_ = false;           // beyond the drag threshold since the press
  bool rightPressed_ = false;    // a right click opens the menu on release
  GraphViewport dragFrom_;       // the view when the drag began
  QRubberBand* band_ = nullptr;  // the box being drawn
  GraphViewport liveView_;       // the live picture's samples and range, as a view

  GraphPicture picture_;
  GraphLayout layout_;
  GraphPointer* pointer_ = nullptr;
  // Options and tables of the last pass that drew: a resized area is drawn
  // again from them until the next pass (passes stop while the link is
  // closed, or while no data arrive with "收到数据才刷新").
  DisplayOptions axesOptions_;
  const Tables* tables_ = nullptr;
  // "刷新曲线" cleared: the picture stays as it was, only scaled to the area.
  bool frozen_ = false;
  bool paused_ = false;

  // The recording shown (none: live), its rows as the curves read them, the
  // timer that draws it while it is read, and whether the view is the whole
  // run (following the reading) rather than one the operator chose.
  const fbg::review::RecordingReader* recording_ = nullptr;
  std::unique_ptr<RecordingRows> recordingRows_;
  QTimer* recordingTimer_ = nullptr;
  bool following_ = false;
  CurveQuantity recordingQuantity_;
  QString recordingFailure_;
  // What the recording's picture was drawn for: a window pass that changes
  // none of it keeps the picture.
  struct RecordingDrawn {
    bool valid = false;
    int64_t rows = 0;
    QSize size;
    DisplayOptions options;
  };
  RecordingDrawn recordingDrawn_;
};

}  // namespace fbg::ui
