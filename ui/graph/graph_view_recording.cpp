// STUB, to be replaced at the merge by the graph's own drawing of a
// recording: it only keeps the pointer, so that the window's review (the
// banner, the overview, jump to time) can be built and tested meanwhile.
// Nothing is drawn from the recording and RecordingRedrawn is never emitted.

#include "ui/graph/graph_view.h"

namespace fbg::ui {

void GraphView::ShowRecording(const fbg::review::RecordingReader* recording) {
  recording_ = recording;
}

const fbg::review::RecordingReader* GraphView::ShownRecording() const { return recording_; }

}  // namespace fbg::ui
