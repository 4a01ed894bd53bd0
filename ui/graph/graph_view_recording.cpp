// A recording shown by the graph view in place of the live history: its
// passes, its own redraws while the reader fills, its view in rows and its
// read-out. The picture is drawn by graph_recording.h.

#include <QPainter>
#include <QSvgGenerator>
#include <QTimer>
#include <algorithm>
#include <iterator>

#include "review/recording_reader.h"
#include "ui/graph/graph_recording.h"
#include "ui/graph/graph_view.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/view_csv.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {
namespace {
// About ten pictures a second while the recording is being read.
constexpr int kRecordingRedrawMs = 100;

// Whether two options draw the same picture of a recording.
bool SameRecordingPicture(const DisplayOptions& a, const DisplayOptions& b) {
  return std::equal(std::begin(a.ChannelShown), std::end(a.ChannelShown),
                    std::begin(b.ChannelShown)) &&
         a.SingleSensorMode == b.SingleSensorMode && a.SelectedChannel == b.SelectedChannel &&
         a.SelectedSensor == b.SelectedSensor && a.AutoRange == b.AutoRange &&
         a.DrawPhysical == b.DrawPhysical && a.GraphYMin == b.GraphYMin &&
         a.GraphYMax == b.GraphYMax && a.RangeBoundary == b.RangeBoundary && a.View == b.View &&
         a.XAxis == b.XAxis && a.CurveHidden == b.CurveHidden;
}
}  // namespace

void GraphView::ShowRecording(const review::RecordingReader* recording) {
  if (recording == recording_) return;
  recording_ = recording;
  recordingFailure_.clear();
  if (recording == nullptr) {
    recordingRows_.reset();
    if (recordingTimer_ != nullptr) recordingTimer_->stop();
    following_ = false;
    // The live view as it was before the recording, not zoomed.
    axesOptions_.View = GraphViewport{};
    if (tables_ != nullptr && !frozen_ && !size().isEmpty()) {
      DrawAgain();
    } else {
      picture_.Clear();
      layout_ = GraphLayout{};
    }
    update();
    emit ViewChanged(axesOptions_.View);
    return;
  }
  recordingRows_ = std::make_unique<RecordingRows>(*recording);
  recordingDrawn_ = RecordingDrawn{};
  recordingRows_->Take();
  following_ = true;
  recordingQuantity_ = RecordingQuantity(axesOptions_);
  axesOptions_.View = FollowedView();
  if (recordingTimer_ == nullptr) {
    recordingTimer_ = new QTimer(this);
    recordingTimer_->setInterval(kRecordingRedrawMs);
    connect(recordingTimer_, &QTimer::timeout, this, &GraphView::RecordingTick);
  }
  if (!recording->Finished()) recordingTimer_->start();
  if (!frozen_ && !size().isEmpty()) DrawRecording();
  update();
  emit ViewChanged(axesOptions_.View);
  emit RecordingRedrawn();
}

const review::RecordingReader* GraphView::ShownRecording() const { return recording_; }

GraphViewport GraphView::FollowedView() const {
  return WholeRunView(*recordingRows_, axesOptions_);
}

double GraphView::MaxViewSpan() const {
  return recordingRows_ ? WholeRunSpan(recordingRows_->Rows()) : kMaxViewSamples;
}

GraphPassReport GraphView::RecordingPass(const DisplayOptions& options) {
  GraphPassReport report;
  report.statusWritten = true;
  report.statusText = HexStatusText(options.StatusCode).ToQString();
  // The window's options, with the recording's view: the window keeps what
  // ViewChanged told it, or went back to the default view (the whole run).
  const GraphViewport view = axesOptions_.View;
  axesOptions_ = options;
  axesOptions_.View = view;
  if (!options.View.zoomed) following_ = true;
  if (size().isEmpty()) return report;
  // The window passes 60 times a second; under options that did not change
  // the picture is kept, while the recording is read too: its own timer
  // draws what was read, ten times a second.
  const RecordingDrawn& d = recordingDrawn_;
  const bool filling = recordingTimer_ != nullptr && recordingTimer_->isActive();
  const bool same = d.valid && (filling || d.rows == recording_->Rows()) && d.size == size() &&
                    SameRecordingPicture(d.options, axesOptions_);
  if (!same) DrawRecording();
  report.drawn = true;
  report.plot = layout_.plot;
  report.layout = layout_;
  update();
  return report;
}

void GraphView::DrawRecording() {
  RecordingRows& rows = *recordingRows_;
  rows.Take();
  GraphViewport view = axesOptions_.View;
  const CurveQuantity quantity = RecordingQuantity(axesOptions_);
  if (following_) {
    view = FollowedView();
  } else if (quantity != recordingQuantity_) {
    // Values of another kind: the stretch stays, the range fits them.
    const auto range = RecordingRange(rows, axesOptions_, static_cast<int64_t>(view.xFirst),
                                      static_cast<int64_t>(view.xLast) + 1);
    if (range) {
      view.yMin = range->first;
      view.yMax = range->second;
      view = Limited(view, WholeRunSpan(rows.Rows()));
    }
  }
  recordingQuantity_ = quantity;
  const bool moved = !(view == axesOptions_.View);
  axesOptions_.View = view;
  recordingFailure_.clear();
  const GraphLayout drawn = picture_.RecordingPass(rows, axesOptions_, size(), &recordingFailure_);
  NoteLayout(drawn, drawn.plot);
  recordingDrawn_ = RecordingDrawn{true, rows.Rows(), size(), axesOptions_};
  if (moved) emit ViewChanged(view);
}

void GraphView::SetRecordingView(const GraphViewport& view) {
  if (frozen_ || size().isEmpty()) return;
  recordingRows_->Take();
  following_ = !view.zoomed;
  const GraphViewport shown = following_ ? FollowedView() : Limited(view, MaxViewSpan());
  if (shown == axesOptions_.View) return;
  axesOptions_.View = shown;
  DrawRecording();
  update();
  emit ViewChanged(shown);
}

void GraphView::RecordingTick() {
  if (!recordingRows_) {
    recordingTimer_->stop();
    return;
  }
  // Read before the picture, so that the last one holds every row.
  const bool finished = recording_->Finished();
  if (!paused_ && !frozen_ && !size().isEmpty()) {
    DrawRecording();
    update();
  }
  emit RecordingRedrawn();
  if (finished) recordingTimer_->stop();
}

bool GraphView::WriteDataCsv(const QString& path, const Tables& tables,
                             const DisplayOptions& options, QString* error) const {
  if (!recordingRows_) return WriteViewCsv(path, tables, options, error);
  DisplayOptions shown = options;
  shown.View = axesOptions_.View;
  return WriteRecordingViewCsv(path, *recordingRows_, shown, error);
}

Readout GraphView::ReadoutOfPixel(QPoint at) const {
  if (!recordingRows_) return PointedPicture::ReadoutOfPixel(at);
  return RecordingReadoutAt(*recordingRows_, layout_, axesOptions_, at);
}

QImage GraphView::RecordingPicture(int scale) const {
  const int s = scale < 1 ? 1 : scale;
  QImage out(size() * s, QImage::Format_RGB32);
  out.setDevicePixelRatio(s);
  out.fill(Qt::white);
  QPainter painter(&out);
  // An export: rare, with buffers of its own.
  ZoomedCurveBuffers zoomed;
  WholeCurveBuffers whole;
  PaintRecordingGraph(painter, PixelTarget{}, size(), *recordingRows_, axesOptions_, zoomed, whole);
  painter.end();
  out.setDevicePixelRatio(1);
  return out;
}

}  // namespace fbg::ui
