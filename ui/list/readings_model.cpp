/*
 * Keeps the list's cell texts in a flat, row-major vector of fixed-size cells and tracks which
 * cells changed. Every write stamps the cell with a number from one process-wide counter, and
 * FlushChanges and each reset store a fresh number in flushedUpTo_, so a cell counts as changed
 * when its number is above that. Writes also grow a bounding box, which FlushChanges announces as
 * one dataChanged signal and then empties.
 */
#include "ui/list/readings_model.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace fbg::ui {

// The rows are dropped with the old columns because cells are laid out by column count; SetRows
// must follow before any cell can be written.
void ReadingsModel::SetColumns(const QStringList& titles) {
  beginResetModel();
  titles_ = titles;
  rows_ = 0;
  cells_.clear();
  dirtyBottom_ = -1;
  dirtyRight_ = -1;
  flushedUpTo_ = NextVersion();
  endResetModel();
}

void ReadingsModel::SetRows(int rows, bool twoDigitNumbers) {
  beginResetModel();
  rows_ = std::max(rows, 0);
  // Every cell starts with version 0 and no text.
  cells_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(titles_.size()), Cell{});
  // With no columns there is no column 0 to hold the number.
  if (!titles_.isEmpty()) {
    for (int r = 0; r < rows_; ++r) {
      char buf[16];
      char* p = buf;
      // Example: with twoDigitNumbers, r = 0 gives "01" and r = 9 gives "10"; without it, they
      // give "1" and "10".
      if (twoDigitNumbers && r + 1 < 10) *p++ = '0';
      p = std::to_chars(p, buf + sizeof buf, r + 1).ptr;
      Store(r, 0, std::string_view(buf, static_cast<size_t>(p - buf)));
    }
  }
  dirtyBottom_ = -1;
  dirtyRight_ = -1;
  // Taken after the row numbers are stored, so those numbers do not count as changed.
  flushedUpTo_ = NextVersion();
  endResetModel();
}

void ReadingsModel::Store(int row, int column, std::string_view text) {
  Cell& cell = cells_[static_cast<size_t>(row) * titles_.size() + column];
  const size_t n = std::min<size_t>(text.size(), kCellTextCapacity);
  std::memcpy(cell.text, text.data(), n);
  cell.size = static_cast<uint8_t>(n);
  cell.version = NextVersion();
}

// Starts at 1, so a version of 0 only ever means the cell was not written since its rows were
// made.
uint64_t ReadingsModel::NextVersion() {
  static uint64_t next = 0;  // window thread only
  return ++next;
}

uint64_t ReadingsModel::Version(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= titles_.size()) return 0;
  return cells_[static_cast<size_t>(row) * titles_.size() + column].version;
}

std::string_view ReadingsModel::Text(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= titles_.size()) return {};
  const Cell& cell = cells_[static_cast<size_t>(row) * titles_.size() + column];
  return {cell.text, cell.size};
}

bool ReadingsModel::SetIfDifferent(int row, int column, std::string_view text) {
  if (row < 0 || row >= rows_ || column < 0 || column >= titles_.size()) return false;
  // Compares against the text as it would be stored, so an over-long text whose first
  // kCellTextCapacity bytes match is not a change.
  if (Text(row, column) == text.substr(0, kCellTextCapacity)) return false;
  Store(row, column, text);
  // A negative dirtyBottom_ marks an empty box, and the first write sets the box to that one cell.
  if (dirtyBottom_ < 0) {
    dirtyTop_ = dirtyBottom_ = row;
    dirtyLeft_ = dirtyRight_ = column;
  } else {
    dirtyTop_ = std::min(dirtyTop_, row);
    dirtyBottom_ = std::max(dirtyBottom_, row);
    dirtyLeft_ = std::min(dirtyLeft_, column);
    dirtyRight_ = std::max(dirtyRight_, column);
  }
  return true;
}

void ReadingsModel::FlushChanges() {
  if (dirtyBottom_ < 0) return;
  const QModelIndex topLeft = index(dirtyTop_, dirtyLeft_);
  const QModelIndex bottomRight = index(dirtyBottom_, dirtyRight_);
  // The box is emptied before the signal, so writes made by a receiver during the signal start a
  // new box.
  dirtyBottom_ = -1;
  dirtyRight_ = -1;
  emit dataChanged(topLeft, bottomRight, {Qt::DisplayRole});
  // Advanced only after the signal, so receivers still see the flushed cells as changed.
  flushedUpTo_ = NextVersion();
}

int ReadingsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int ReadingsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ReadingsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) {
    const std::string_view t = Text(index.row(), index.column());
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
  }
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

QVariant ReadingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section >= 0 && section < titles_.size()) {
    if (role == Qt::DisplayRole) return titles_[section];
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace fbg::ui
