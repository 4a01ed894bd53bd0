#pragma once
// The readings list (control 1003): per sensor the newest wavelength and
// quantity with their extremes (full layout), or the newest wavelengths as a
// sensor-by-channel grid (compact layout).
//
// Threads: window thread only. ListPass reads the tables without a lock while
// the receive worker writes them; a row may combine two successive frames.

#include <QString>
#include <QTableView>
#include <array>
#include <cstdint>

#include "core/tables.h"
#include "ui/list/cell_alarm.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

class ReadingsDelegate;
class ReadingsModel;

// What a list pass did, for the dialog and for measurements.
struct ListPassReport {
  // True when field 1053 must show statusText ("%02X" of StatusCode).
  bool statusChanged = false;
  QString statusText;
  // Cells whose text changed and was rewritten.
  int cellsWritten = 0;
};

// How a value cell of the full layout is formatted.
enum class CellFormat {
  kInteger,  // truncated toward zero, "%d"
  kDecimal,  // "%.2f", empty for exactly 0
};

class ReadingsList : public QTableView {
  Q_OBJECT

 public:
  explicit ReadingsList(QWidget* parent = nullptr);
  ~ReadingsList() override;

  // Start-up and check box 1064: builds the compact (33 columns, 30 rows) or
  // the full layout (15 columns, 960 rows), whatever SingleSensorMode is.
  void RebuildLayout(bool compact);
  // Check box 1013 and start-up: one row "1" in single-sensor mode, otherwise
  // the rows of the present layout.
  void SingleSensorRows(bool singleSensorMode);
  // ResetAll and the device-mode change: the rows of the present layout,
  // whatever SingleSensorMode is.
  void TableResetRows();
  // After an idle reset: repaint the whole list at once.
  void ForceRepaint();

  // One refresh of the values from the tables; writes only cells whose text
  // changes, and never adds or removes rows. Single-sensor mode: row 0 (full
  // layout, window columns left out) or cell (sensor, channel + 1) of the
  // grid with one decimal. Multi-sensor mode: one row per present sensor of
  // each present, shown channel in channel-then-sensor order (rows after the
  // last keep their texts), or the sensor's grid cell with two decimals; sets
  // options.GraphXSpan to 0 (the graph shows that in single-sensor mode).
  // Spectrum mode writes no cell. The layout is the list's own (the one the
  // last RebuildLayout built). The report says when field 1053 must change.
  // Without writeCells (a pass between two paced list passes, ListPacing)
  // only the status field and GraphXSpan are looked after.
  ListPassReport ListPass(const Tables& tables, DisplayOptions& options, bool writeCells = true);

  // Full layout only (a compact layout ignores it): formats value and writes
  // it into the cell if its text differs. Returns true when the cell changed.
  // A cell outside the present rows and columns is left alone.
  bool SetCellIfChanged(int row, int column, float value, CellFormat format);

  // Colours each sensor's cells by its raised level (cell_alarm.h); the
  // lookup is asked at paint. AlarmLevelsChanged repaints what is shown.
  void SetSensorSeverity(SensorSeverity lookup);
  void AlarmLevelsChanged();
  // The sensor slot a cell shows, -1 for none (the number column, an empty
  // row).
  int SlotOfCell(int row, int column) const;

  bool IsCompact() const;
  // The present text of a cell; empty outside the list.
  QString CellText(int row, int column) const;
  int RowCount() const;
  int ColumnCount() const;
  // Cells whose text was shaped for painting since the list was made.
  int64_t CellsShaped() const;
  // Of those, the texts laid out anew (not shown lately).
  int64_t TextsLaidOut() const;

 protected:
  // Repaints only the visible cells of the range whose text changed, not the
  // whole range: a pass rewrites cells all over the list.
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

 private:
  ReadingsModel* model_;
  ReadingsDelegate* delegate_;
  int shownStatusCode_;
  // Inside ListPass: changed cells are announced once at the end.
  bool inPass_ = false;
  // The slot each row of the full layout showed at the last pass.
  std::array<int16_t, kSensorSlotCount> rowSlots_{};
  int rowsFilled_ = 0;
  SensorSeverity severity_;
};

}  // namespace fbg::ui
