/*
 * Moves the nine per-sensor fields between the SensorTable and a ConfigBatch. Loading reads each
 * field with a default of 0.0f and stores it in its atomic with relaxed order; TCH and TCS are cut
 * toward zero by TruncateToInt. Writing loads each field as a double and calls WriteSensor for
 * each section in kSensorSections order, attempting every write even after one fails.
 */
#include "settings/sensor_config.h"

#include <memory>

#include "settings/config_keys.h"
#include "settings/value_format.h"

namespace fbg {
namespace {

// Each store is atomic on its own, with no ordering between fields, which matches the half old,
// half new reads the header allows.
constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

void LoadSensorConfig(const ConfigBatch& batch, SensorTable& table, int channel, int sensor) {
  const int k = SensorIndex(channel, sensor);
  auto read = [&](std::string_view section) {
    return batch.ReadSensor(section, channel, sensor, 0.0f);
  };
  table.FUNA[k].store(read(config::kFUNA), kRelaxed);
  table.FUNB[k].store(read(config::kFUNB), kRelaxed);
  table.FUNC[k].store(read(config::kFUNC), kRelaxed);
  table.WL0[k].store(read(config::kWL0), kRelaxed);
  table.MinWL[k].store(read(config::kMinWL), kRelaxed);
  table.MaxWL[k].store(read(config::kMaxWL), kRelaxed);
  table.TC[k].store(read(config::kTC), kRelaxed);
  table.TCH[k].store(TruncateToInt(read(config::kTCH)), kRelaxed);
  table.TCS[k].store(TruncateToInt(read(config::kTCS)), kRelaxed);
}

void LoadAllSensorConfig(const ConfigBatch& batch, SensorTable& table) {
  // One pass per section instead of a lookup per key: a reset runs on the
  // window thread, after the table clearing has left the caches cold.
  auto values = std::make_unique<float[][kSensorSlotCount]>(config::kSensorFieldCount);
  for (int f = 0; f < config::kSensorFieldCount; ++f) {
    batch.ReadSensorSection(config::kSensorSections[static_cast<std::size_t>(f)], 0.0f, values[f]);
  }
  // Names the rows in kSensorSections order; the static_assert checks the first and last so a
  // reordered list fails to compile.
  enum { A, B, C, W0, Lo, Hi, Tc, Tch, Tcs };
  static_assert(config::kSensorSections[A] == config::kFUNA &&
                config::kSensorSections[Tcs] == config::kTCS);
  for (int k = 0; k < kSensorSlotCount; ++k) {
    table.FUNA[k].store(values[A][k], kRelaxed);
    table.FUNB[k].store(values[B][k], kRelaxed);
    table.FUNC[k].store(values[C][k], kRelaxed);
    table.WL0[k].store(values[W0][k], kRelaxed);
    table.MinWL[k].store(values[Lo][k], kRelaxed);
    table.MaxWL[k].store(values[Hi][k], kRelaxed);
    table.TC[k].store(values[Tc][k], kRelaxed);
    table.TCH[k].store(TruncateToInt(values[Tch][k]), kRelaxed);
    table.TCS[k].store(TruncateToInt(values[Tcs][k]), kRelaxed);
  }
}

bool WriteChannelSensorConfig(ConfigBatch& batch, const SensorTable& table, int channel) {
  bool ok = true;
  for (int s = 0; s < kSensorsPerChannel; ++s) {
    const int k = SensorIndex(channel, s);
    // The order must match kSensorSections, since values[f] is written to section f.
    const double values[config::kSensorFieldCount] = {
        table.FUNA[k].load(kRelaxed),
        table.FUNB[k].load(kRelaxed),
        table.FUNC[k].load(kRelaxed),
        table.WL0[k].load(kRelaxed),
        table.MinWL[k].load(kRelaxed),
        table.MaxWL[k].load(kRelaxed),
        table.TC[k].load(kRelaxed),
        static_cast<double>(table.TCH[k].load(kRelaxed)),
        static_cast<double>(table.TCS[k].load(kRelaxed))};
    for (int f = 0; f < config::kSensorFieldCount; ++f) {
      // The write comes before && ok, so every value is attempted.
      ok = batch.WriteSensor(config::kSensorSections[static_cast<std::size_t>(f)], channel, s,
                             values[f]) &&
           ok;
    }
  }
  return ok;
}

bool WriteAllSensorConfig(ConfigBatch& batch, const SensorTable& table) {
  bool ok = true;
  for (int c = 0; c < kChannelCount; ++c) ok = WriteChannelSensorConfig(batch, table, c) && ok;
  return ok;
}

}  // namespace fbg
