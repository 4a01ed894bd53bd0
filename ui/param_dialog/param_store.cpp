/*
 * Maps each SensorField to its column of the SensorTable, so that the page can read one field of
 * one sensor slot, store one back, clear every sensor and save channels to config.ini. FloatColumn
 * and IntColumn together route a field to its float or int column: StoreField tries the float
 * columns first and falls back to TCH and TCS. Both save functions gather the values in one
 * ConfigBatch and write the file only at its Commit.
 */
#include "ui/param_dialog/param_store.h"

#include "settings/config_batch.h"
#include "settings/sensor_config.h"
#include "ui/param_dialog/param_text.h"

namespace fbg::ui::param {

namespace {
// Each field is a separate atomic, so no ordering between fields is needed; a reader only has to
// see every value whole.
constexpr auto kRelaxed = std::memory_order_relaxed;

// TCH and TCS give nullptr here, and StoreField relies on that to send them to the int columns.
AtomicFloat* FloatColumn(SensorTable& t, SensorField field) {
  switch (field) {
    case SensorField::FUNA:
      return t.FUNA;
    case SensorField::FUNB:
      return t.FUNB;
    case SensorField::FUNC:
      return t.FUNC;
    case SensorField::WL0:
      return t.WL0;
    case SensorField::MinWL:
      return t.MinWL;
    case SensorField::MaxWL:
      return t.MaxWL;
    case SensorField::TC:
      return t.TC;
    case SensorField::TCH:
    case SensorField::TCS:
      break;
  }
  return nullptr;
}

// Any other field gives nullptr; StoreField only calls this after FloatColumn has returned
// nullptr, so here it always gets a column.
std::atomic<int32_t>* IntColumn(SensorTable& t, SensorField field) {
  if (field == SensorField::TCH) return t.TCH;
  if (field == SensorField::TCS) return t.TCS;
  return nullptr;
}

// Out of range, reads give 0.0 and stores do nothing.
bool ValidSlot(int slot) { return slot >= 0 && slot < kSensorSlotCount; }
}  // namespace

double FieldValue(const SensorTable& t, SensorField field, int slot) {
  if (!ValidSlot(slot)) return 0.0;
  switch (field) {
    case SensorField::FUNA:
      return t.FUNA[slot].load(kRelaxed);
    case SensorField::FUNB:
      return t.FUNB[slot].load(kRelaxed);
    case SensorField::FUNC:
      return t.FUNC[slot].load(kRelaxed);
    case SensorField::WL0:
      return t.WL0[slot].load(kRelaxed);
    case SensorField::MinWL:
      return t.MinWL[slot].load(kRelaxed);
    case SensorField::MaxWL:
      return t.MaxWL[slot].load(kRelaxed);
    case SensorField::TC:
      return t.TC[slot].load(kRelaxed);
    case SensorField::TCH:
      return t.TCH[slot].load(kRelaxed);
    case SensorField::TCS:
      return t.TCS[slot].load(kRelaxed);
  }
  // Reached only by a value outside the enumerators.
  return 0.0;
}

void StoreField(SensorTable& table, SensorField field, int slot, float value) {
  if (!ValidSlot(slot)) return;
  if (AtomicFloat* f = FloatColumn(table, field)) {
    f[slot].store(value, kRelaxed);
  } else {
    // Only TCH or TCS get here, so the column is never null; 2.9 is stored as 2 and -2.9 as -2.
    IntColumn(table, field)[slot].store(CutToInt32(value), kRelaxed);
  }
}

void ClearSensorParameters(SensorTable& table) {
  for (int slot = 0; slot < kSensorSlotCount; ++slot) {
    // WL0 is left out of this list, which is what keeps it.
    table.FUNA[slot].store(0.0f, kRelaxed);
    table.FUNB[slot].store(0.0f, kRelaxed);
    table.FUNC[slot].store(0.0f, kRelaxed);
    table.MinWL[slot].store(0.0f, kRelaxed);
    table.MaxWL[slot].store(0.0f, kRelaxed);
    table.TC[slot].store(0.0f, kRelaxed);
    table.TCH[slot].store(0, kRelaxed);
    table.TCS[slot].store(0, kRelaxed);
  }
}

bool SaveChannelParameters(const std::string& path, const SensorTable& table, int channel) {
  // A channel outside 0..31 fails before any batch touches the file.
  if (channel < 0 || channel >= kChannelCount) return false;
  ConfigBatch batch(path);
  const bool stored = WriteChannelSensorConfig(batch, table, channel);
  // Commit is evaluated first, so it runs even when a value could not be stored; the result is
  // false if either step failed.
  return batch.Commit() && stored;
}

bool SaveAllParameters(const std::string& path, const SensorTable& table) {
  ConfigBatch batch(path);
  const bool stored = WriteAllSensorConfig(batch, table);
  return batch.Commit() && stored;
}

}  // namespace fbg::ui::param
