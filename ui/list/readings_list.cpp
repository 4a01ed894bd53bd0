/*
 * Drives the readings table: it builds the full or compact layout in the model, copies sensor
 * readings from the shared tables into cells as formatted text, and repaints only what changed.
 * ListPass hands each text to ReadingsModel::SetIfDifferent, which grows a dirty box, and inPass_
 * holds back FlushChanges until the pass ends, so a single dataChanged signal covers the whole
 * pass. The overridden dataChanged then narrows that range to the visible cells the model reports
 * as written since the previous flush. The layout is judged by the model's column count, so
 * RebuildLayout must run before any pass writes cells.
 */
#include "ui/list/readings_list.h"

#include <QHeaderView>
#include <algorithm>

#include "ui/list/readings_delegate.h"
#include "ui/list/readings_layout.h"
#include "ui/list/readings_model.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kCellDecimals = 2;
// The compact grid shows one decimal for the one selected sensor.
constexpr int kCompactSingleDecimals = 1;
constexpr int kCompactMultiDecimals = 2;

// The integer format goes through IntegerText; any other format gives two decimals, or whatever
// empty text DecimalOrEmptyText yields.
NumberText FormatCell(float value, CellFormat format) {
  return format == CellFormat::kInteger ? IntegerText(value)
                                        : DecimalOrEmptyText(value, kCellDecimals);
}

}  // namespace

ReadingsList::ReadingsList(QWidget* parent)
    : QTableView(parent),
      model_(new ReadingsModel(this)),
      delegate_(new ReadingsDelegate(model_, this)),
      shownStatusCode_(kInitialShownStatusCode) {
  setModel(model_);
  setItemDelegate(delegate_);
  verticalHeader()->hide();
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  // Rows of one line: the list shows as many sensors as its height allows.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  // Fixed stops the user from resizing rows, so every row keeps the one-line height.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

ReadingsList::~ReadingsList() = default;

// The delegate's lookup maps a cell to a slot through SlotOfCell at paint time and asks the
// current severity_ for that slot; a cell with no slot gets level 0. The whole viewport is
// repainted because any cell's colour may change.
void ReadingsList::SetSensorSeverity(SensorSeverity lookup) {
  severity_ = std::move(lookup);
  if (!severity_) {
    delegate_->SetCellSeverity({});
  } else {
    delegate_->SetCellSeverity([this](int row, int column) {
      const int slot = SlotOfCell(row, column);
      return slot < 0 ? 0 : severity_(slot);
    });
  }
  viewport()->update();
}

void ReadingsList::AlarmLevelsChanged() { viewport()->update(); }

// Compact: column 1..kChannelCount is channel column-1 and the row is the sensor position, so
// column 0 gives -1. Full: only rows reached by the last cell-writing pass have a slot, and a
// spectrum-mode pass leaves none.
int ReadingsList::SlotOfCell(int row, int column) const {
  if (IsCompact()) {
    if (column < 1 || column > kChannelCount || row < 0 || row >= kSensorsPerChannel) return -1;
    return SensorIndex(column - 1, row);
  }
  if (row < 0 || row >= rowsFilled_) return -1;
  return rowSlots_[static_cast<size_t>(row)];
}

// Any column count other than kCompactColumnCount counts as full, including the empty model before
// the first RebuildLayout.
bool ReadingsList::IsCompact() const { return model_->columnCount() == kCompactColumnCount; }

void ReadingsList::RebuildLayout(bool compact) {
  QStringList titles;
  if (compact) {
    titles << QString::fromLatin1(kCompactNumberTitle);
    // arg pads the channel number to two digits with zeros, so c = 1 gives "CH01".
    for (int c = 1; c <= kChannelCount; ++c)
      titles << QStringLiteral("CH%1").arg(c, 2, 10, QLatin1Char('0'));
  } else {
    for (const ColumnDef& col : kFullColumns) titles << tr(col.title);
  }
  model_->SetColumns(titles);
  if (compact) {
    setColumnWidth(0, kCompactNumberColumnWidth);
    // A wavelength cell ("1550012.25") must fit whatever the system font is.
    const int cellWidth = std::max(
        kCompactChannelColumnWidth,
        fontMetrics().horizontalAdvance(QStringLiteral("0000000.00")) + kCellPaddingPixels);
    // Example: if the sample text measures 70 pixels, 70 + 12 = 82 beats 75, and every channel
    // column gets 82.
    for (int c = 1; c < kCompactColumnCount; ++c) setColumnWidth(c, cellWidth);
  } else {
    for (int c = 0; c < kFullColumnCount; ++c) setColumnWidth(c, kFullColumns[c].width);
  }
  // SetColumns deleted every row, so the rows of the new layout have to be built again.
  TableResetRows();
}

void ReadingsList::TableResetRows() {
  if (IsCompact()) {
    // The compact grid numbers its rows with two digits ("01"), and the full list numbers them
    // plainly ("1").
    model_->SetRows(kCompactRowCount, true);
  } else {
    model_->SetRows(kFullRowCount, false);
  }
}

void ReadingsList::SingleSensorRows(bool singleSensorMode) {
  if (singleSensorMode) {
    model_->SetRows(kSingleSensorRowCount, false);
  } else {
    TableResetRows();
  }
}

void ReadingsList::ForceRepaint() {
  // Updates are switched off and back on, and then repaint draws the viewport immediately instead
  // of queuing an update.
  setUpdatesEnabled(false);
  setUpdatesEnabled(true);
  viewport()->repaint();
}

bool ReadingsList::SetCellIfChanged(int row, int column, float value, CellFormat format) {
  // The compact grid is written only through ListPass's text path, so this call refuses it.
  if (IsCompact()) return false;
  const bool changed = model_->SetIfDifferent(row, column, FormatCell(value, format).View());
  // Outside a pass each change is announced at once; inside a pass, ListPass flushes once at its
  // end.
  if (changed && !inPass_) model_->FlushChanges();
  return changed;
}

QString ReadingsList::CellText(int row, int column) const {
  const std::string_view t = model_->Text(row, column);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

int ReadingsList::RowCount() const { return model_->rowCount(); }
int64_t ReadingsList::CellsShaped() const { return delegate_->CellsShaped(); }
int64_t ReadingsList::TextsLaidOut() const { return delegate_->TextsLaidOut(); }

void ReadingsList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
  if (!isVisible() || !topLeft.isValid() || !bottomRight.isValid()) return;
  // Only the rows and columns on screen can need a repaint.
  const QRect area = viewport()->rect();
  int top = rowAt(area.top());
  int bottom = rowAt(area.bottom());
  int left = columnAt(area.left());
  int right = columnAt(area.right());
  // -1 here means no row or column lies under the viewport's top-left corner.
  if (top < 0 || left < 0) {
    // Before the first layout: repaint what the range covers, as the base does.
    QTableView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  // An edge past the last row or column gives -1, which is taken to mean the last one.
  if (bottom < 0) bottom = model_->rowCount() - 1;
  if (right < 0) right = model_->columnCount() - 1;
  // Intersects the visible range with the changed range; if they do not overlap, the loops run
  // zero times and nothing is repainted.
  top = std::max(top, topLeft.row());
  bottom = std::min(bottom, bottomRight.row());
  left = std::max(left, topLeft.column());
  right = std::min(right, bottomRight.column());
  QRegion dirty;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      // FlushChanges emits the signal before it advances flushedUpTo_, so ChangedSinceFlush still
      // picks out the cells written since the previous flush.
      if (model_->ChangedSinceFlush(r, c)) dirty += visualRect(model_->index(r, c));
    }
  }
  if (!dirty.isEmpty()) viewport()->update(dirty);
}
int ReadingsList::ColumnCount() const { return model_->columnCount(); }

ListPassReport ReadingsList::ListPass(const Tables& t, DisplayOptions& o, bool writeCells) {
  ListPassReport report;
  // The status text is built only when the code differs from the last one shown;
  // kInitialShownStatusCode seeds the first comparison.
  if (o.StatusCode != shownStatusCode_) {
    shownStatusCode_ = o.StatusCode;
    report.statusChanged = true;
    report.statusText = HexStatusText(o.StatusCode).ToQString();
  }

  if (!writeCells) {
    // The graph shows this span in single-sensor mode until a multi-sensor
    // graph pass computes its own.
    if (!o.SingleSensorMode) o.GraphXSpan = 0;
    return report;
  }
  const SensorTable& st = t.sensors;
  // Reset on every writing pass; newest records the rows again, and rows it does not reach give
  // SlotOfCell no slot.
  rowsFilled_ = 0;
  const bool spectrum = t.modes.DeviceMode.load(kRelaxed) == kSpectrumMode;
  const bool compact = IsCompact();
  inPass_ = true;
  int written = 0;
  auto cell = [&](int row, int column, float value, CellFormat format) {
    written += SetCellIfChanged(row, column, value, format) ? 1 : 0;
  };
  // Writes straight to the model, which is how compact-grid cells get written, since
  // SetCellIfChanged refuses the compact layout.
  auto text = [&](int row, int column, const NumberText& value) {
    written += model_->SetIfDifferent(row, column, value.View()) ? 1 : 0;
  };
  // Columns 3-12 (and 13-14 with windows) of one sensor in the full layout.
  auto fillFull = [&](int row, int c, int s, bool windows) {
    // The spreads come from values loaded once here, so the min, max and spread cells agree even
    // while the worker writes.
    const int i = SensorIndex(c, s);
    const float minWl = st.MinWavelengthSeen[i].load(kRelaxed);
    const float maxWl = st.MaxWavelengthSeen[i].load(kRelaxed);
    const float minV = st.MinValueSeen[i].load(kRelaxed);
    const float maxV = st.MaxValueSeen[i].load(kRelaxed);
    cell(row, kColChannel, static_cast<float>(c + 1), CellFormat::kInteger);
    cell(row, kColSensor, static_cast<float>(s + 1), CellFormat::kInteger);
    cell(row, kColMinWavelength, minWl, CellFormat::kInteger);
    cell(row, kColMaxWavelength, maxWl, CellFormat::kInteger);
    cell(row, kColWavelengthSpread, maxWl - minWl, CellFormat::kInteger);
    cell(row, kColMinValue, minV, CellFormat::kDecimal);
    cell(row, kColMaxValue, maxV, CellFormat::kDecimal);
    cell(row, kColValueSpread, maxV - minV, CellFormat::kDecimal);
    cell(row, kColWavelengthStep, st.WavelengthStep[i].load(kRelaxed), CellFormat::kInteger);
    cell(row, kColValueStep, st.ValueStep[i].load(kRelaxed), CellFormat::kDecimal);
    if (windows) {
      cell(row, kColMinWindow, st.MinWL[i].load(kRelaxed), CellFormat::kInteger);
      cell(row, kColMaxWindow, st.MaxWL[i].load(kRelaxed), CellFormat::kDecimal);
    }
  };
  // The newest wavelength and quantity of one sensor: row `row` of the full
  // layout, or cell (s, c + 1) of the compact grid.
  auto newest = [&](int row, int c, int s, int compactDecimals) {
    const int i = SensorIndex(c, s);
    if (!compact) {
      // The slot is recorded before the empty-trend check, so a sensor with no sample yet still
      // maps its row for colouring while its cells keep their old texts.
      rowSlots_[static_cast<size_t>(row)] = static_cast<int16_t>(i);
      rowsFilled_ = std::max(rowsFilled_, row + 1);
    }
    const TrendRowView view = t.trend.Row(i);
    if (view.last < 0) return;
    const float v = view.At(view.last);
    if (compact) {
      text(s, 1 + c, DecimalOrEmptyText(v, compactDecimals));
      return;
    }
    cell(row, kColWavelength, v, CellFormat::kDecimal);  // 0 gives an empty cell
    cell(row, kColValue, st.SensorValue[i].load(kRelaxed), CellFormat::kDecimal);
  };

  if (o.SingleSensorMode) {
    const int c = ClampChannel(o.SelectedChannel);
    const int s = ClampSensor(o.SelectedSensor);
    if (!spectrum) {
      // The matching windows are left out for the single sensor.
      if (!compact) fillFull(0, c, s, false);
      // Full layout: row 0. Compact grid: the selected sensor's own cell, while the other grid
      // cells keep their texts.
      newest(0, c, s, kCompactSingleDecimals);
    }
  } else {
    // The graph shows this span in single-sensor mode until a multi-sensor
    // graph pass computes its own.
    o.GraphXSpan = 0;
    if (!spectrum) {
      // Counts only the present sensors of present, shown channels. Example: with channel 0 hidden
      // and sensors 0 and 2 of channel 1 present, row 0 gets SensorIndex(1, 0) and row 1 gets
      // SensorIndex(1, 2).
      int row = 0;
      for (int c = 0; c < kChannelCount; ++c) {
        if (!t.ChannelPresent[c].load(kRelaxed) || !o.ChannelShown[c]) continue;
        for (int s = 0; s < kSensorsPerChannel; ++s) {
          if (!st.SensorPresent[SensorIndex(c, s)].load(kRelaxed)) continue;
          if (!compact) fillFull(row, c, s, true);
          newest(row, c, s, kCompactMultiDecimals);
          ++row;
        }
      }
    }
  }
  inPass_ = false;
  // Sends one signal for everything the pass wrote.
  model_->FlushChanges();
  report.cellsWritten = written;
  return report;
}

}  // namespace fbg::ui
