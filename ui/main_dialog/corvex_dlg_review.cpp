// A recording shown in the window: "打开记录..." and fbg-station --open hand
// the opened reader to the RecordingView above the graph, which shows it in
// the graph until "返回实时". Acquisition, recording and publishing are not
// touched meanwhile.

#include <QFileInfo>
#include <QVBoxLayout>
#include <cstdio>

#include "review/recording_reader.h"
#include "review/row_parser.h"
#include "ui/graph/graph_view.h"
#include "ui/graph/shown_curves.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/recording_view/recording_view.h"

namespace fbg::ui {

void CCorvexDlg::BuildRecordingView(QVBoxLayout* graphLayout) {
  // The overview draws the curves the graph would draw: the chosen sensor
  // or every shown one, in the quantity drawn; with none present (no link),
  // every sensor of the recording.
  auto series = [this] {
    const review::Quantity quantity =
        options_.DrawPhysical ? review::Quantity::Value : review::Quantity::Wavelength;
    std::vector<int> out;
    for (const ViewCurve& c : ViewCurves(tables_, options_)) {
      out.push_back(review::SeriesOf(SensorIndex(c.channel, c.sensor), quantity));
    }
    if (out.empty()) {
      for (int slot = 0; slot < kSensorSlotCount; ++slot) {
        out.push_back(review::SeriesOf(slot, quantity));
      }
    }
    return out;
  };
  auto yRange = [this] { return std::pair<float, float>{options_.GraphYMin, options_.GraphYMax}; };
  recordingView_ = new RecordingView(graph_, series, yRange);
  graphLayout->addWidget(recordingView_);
  connect(recordingView_, &RecordingView::Tell, this, &CCorvexDlg::Tell);
  connect(recordingView_, &RecordingView::ReadingFailed, this, &CCorvexDlg::OnRecordingFailed);
  // The graph's view counted rows of the recording: the live one starts afresh.
  // (recordingFromCommandLine_ stays: a failed reading returns to live before
  // it is told.)
  connect(recordingView_, &RecordingView::ReturnedToLive, this, [this] {
    if (!destroyed_) ReturnGraphToLive();
  });
}

void CCorvexDlg::OnOpenRecording() {
  const QString path = Prompts().AskOpenRecordingName(this);
  if (path.isEmpty()) return;
  auto reader = review::RecordingReader::Open(path.toStdString());
  if (!reader) {
    Tell(QString::fromStdString(reader.Reason()));
    return;
  }
  ShowOpenedRecording(std::move(*reader), false);
}

void CCorvexDlg::ShowOpenedRecording(std::unique_ptr<review::RecordingReader> reader,
                                     bool fromCommandLine) {
  recordingFromCommandLine_ = fromCommandLine;
  recordingView_->Show(std::move(reader));
  // The graph took the recording with the options of its last pass, or
  // none (passes stop while the link is closed): draw it with the window's.
  SyncOptionsFromControls();
  RedrawForOption();
}

void CCorvexDlg::OnRecordingFailed(const QString& text) {
  // What --open asked for is answered where it was asked.
  if (recordingFromCommandLine_ && unattendedReason_ == nullptr) {
    std::fprintf(stderr, "fbg-station: %s\n", text.toLocal8Bit().constData());
    return;
  }
  Tell(text);
}

}  // namespace fbg::ui
