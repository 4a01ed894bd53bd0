// Display options and the graph's range commands.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "settings/reset_all.h"
#include "ui/float_edit/float_edit.h"
#include "ui/graph/graph_range.h"
#include "ui/graph/graph_view.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/edit_number.h"

namespace fbg::ui {

// Each display toggle below stores its choice in options_ and then hurries the list's pacing, so
// the new layout shows without waiting for the next regular list pass.
void CCorvexDlg::OnSingleSensor() {
  options_.SingleSensorMode = singleSensor_->isChecked();
  list_->SingleSensorRows(options_.SingleSensorMode);
  listPacing_.Hurry();
}

void CCorvexDlg::OnCompactList() {
  options_.CompactList = compactList_->isChecked();
  list_->RebuildLayout(options_.CompactList);
  listPacing_.Hurry();
}

void CCorvexDlg::OnChannelBox(int channel) {
  options_.ChannelShown[channel] = channelBoxes_[channel]->isChecked() ? 1 : 0;
  listPacing_.Hurry();
}

void CCorvexDlg::OnHideAllChannels() {
  for (int c = 0; c < kChannelCount; ++c) {
    options_.ChannelShown[c] = 0;
    channelBoxes_[c]->setChecked(false);
  }
  listPacing_.Hurry();
}

void CCorvexDlg::OnShowAllChannels() {
  for (int c = 0; c < kChannelCount; ++c) {
    options_.ChannelShown[c] = 1;
    channelBoxes_[c]->setChecked(true);
  }
}

// An index of -1 (an empty box) or one past the table's end is ignored, so kTrendDivisors is only
// indexed in range. The store is relaxed because only this one value changes hands, with no other
// data ordered by it.
void CCorvexDlg::OnRefreshSpeed() {
  const int index = refreshSpeed_->currentIndex();
  if (index < 0 || index >= static_cast<int>(std::size(kTrendDivisors))) return;
  tables_.modes.TrendDivisor.store(kTrendDivisors[index], std::memory_order_relaxed);
}

// The boundary is read first because DrawPhysicalToggled works from options_; the range edits
// change only when it returns new texts.
void CCorvexDlg::OnDrawPhysical() {
  options_.RangeBoundary = ReadEditNumber(rangeBoundary_);
  const auto texts = DrawPhysicalToggled(tables_, options_, drawPhysical_->isChecked());
  if (texts) ShowRange(texts->yMin, texts->yMax);
  ReturnGraphToLive();
}

// On a refused range only the status line changes and both edits keep what was typed; on success
// yMax may be rewritten with the value actually applied.
void CCorvexDlg::OnSetRange() {
  const ManualRangeResult result =
      ApplyManualRange(options_, ReadEditNumber(yMinEdit_), ReadEditNumber(yMaxEdit_));
  if (!result.applied) {
    statusText_->setText(result.statusText);
    return;
  }
  if (result.yMaxText) yMaxEdit_->setText(*result.yMaxText);
  ReturnGraphToLive();
}

void CCorvexDlg::OnResetRange() {
  const RangeTexts texts = RestoreInitialRange(options_);
  ShowRange(texts.yMin, texts.yMax);
  ResetAllWithRows();
  drawPhysical_->setChecked(false);
  options_.DrawPhysical = false;
  ReturnGraphToLive();
}

// A stray index is dropped before it reaches CurveHidden; a second click on the same line flips
// its bit back and shows the curve again.
void CCorvexDlg::OnLegendLineClicked(int channel, int sensor) {
  if (channel < 0 || channel >= kChannelCount || sensor < 0 || sensor >= kSensorsPerChannel) return;
  options_.CurveHidden.flip(static_cast<size_t>(SensorIndex(channel, sensor)));
  RedrawForOption();
}

void CCorvexDlg::OnXAxisChosen(int index) {
  options_.XAxis = XAxisOfIndex(index);
  RedrawForOption();
}

// Nothing is drawn after destruction; while the graph is paused the redraw only leaves
// passDueWhilePaused_ set, to be done once the display resumes.
void CCorvexDlg::RedrawForOption() {
  if (destroyed_) return;
  if (graph_->DisplayPaused()) {
    passDueWhilePaused_ = true;
    return;
  }
  DrawPasses(false);
}

void CCorvexDlg::ShowRange(const QString& yMin, const QString& yMax) {
  yMinEdit_->setText(yMin);
  yMaxEdit_->setText(yMax);
}

void CCorvexDlg::OnApplyViewRange(float yMin, float yMax) {
  options_.GraphYMin = yMin;
  options_.GraphYMax = yMax;
  ShowRange(RangeValueText(yMin), RangeValueText(yMax));
}

// The stored viewport and the graph's are both reset together, so that they stay the same.
void CCorvexDlg::ReturnGraphToLive() {
  options_.View = GraphViewport{};
  graph_->SetView(GraphViewport{});
}

// The list's rows are cleared before ResetAll runs; an empty problem string means the reset
// succeeded.
void CCorvexDlg::ResetAllWithRows() {
  list_->TableResetRows();
  listPacing_.Hurry();
  const std::string problem = ResetAll(tables_, configPath_);
  if (!problem.empty()) OnStatusText(QString::fromStdString(problem));
}

void CCorvexDlg::SyncOptionsFromControls() {
  options_.AutoRange = autoRange_->isChecked();
  options_.DrawPhysical = drawPhysical_->isChecked();
  options_.RangeBoundary = ReadEditNumber(rangeBoundary_);
}

}  // namespace fbg::ui
