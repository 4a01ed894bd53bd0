#pragma once
// The texts of the readings list, one fixed-size cell per row and column, so
// that a pass compares and rewrites cells without allocating. The view asks
// only for the cells it paints.
//
// Threads: window thread only.

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fbg::ui {

// Longest cell text: "%.2f" of the largest float has 39 digits, a sign, a
// point and two decimals.
inline constexpr int kCellTextCapacity = 47;

class ReadingsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Replaces the columns and deletes every row.
  void SetColumns(const QStringList& titles);
  // Replaces the rows, every cell empty but column 0, which holds the row
  // number from 1 ("%d", or "%02d" with twoDigitNumbers).
  void SetRows(int rows, bool twoDigitNumbers);

  // Writes text into the cell if it differs from the present text. Returns
  // true when the cell changed. Cells outside the table are ignored. Changed
  // cells are announced to the view by FlushChanges, once per batch.
  bool SetIfDifferent(int row, int column, std::string_view text);
  // Announces the cells changed since the last flush (one signal).
  void FlushChanges();

  std::string_view Text(int row, int column) const;
  // A number that changes whenever the cell's text is written (never the
  // same for two writes in the process's life; 0: empty since the rows were
  // made). Lets the painter keep a cell's shaped text until it changes.
  uint64_t Version(int row, int column) const;
  // True when the cell was written since the last FlushChanges; while
  // FlushChanges announces a range, the cells of it that need repainting.
  bool ChangedSinceFlush(int row, int column) const { return Version(row, column) > flushedUpTo_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Cell {
    uint64_t version = 0;
    uint8_t size = 0;
    char text[kCellTextCapacity];
  };

  void Store(int row, int column, std::string_view text);

  QStringList titles_;
  int rows_ = 0;
  std::vector<Cell> cells_;
  // Bounding box of the cells changed since the last flush; rows_ = none.
  int dirtyTop_ = 0, dirtyBottom_ = -1, dirtyLeft_ = 0, dirtyRight_ = -1;
  // Cells written before the last flush (or model reset) have versions up
  // to this.
  uint64_t flushedUpTo_ = 0;
  static uint64_t NextVersion();
};

}  // namespace fbg::ui
