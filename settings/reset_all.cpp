/*
 * Empties every table, then reloads all sensor configuration from one batch and returns that
 * batch's Problem text.
 */
#include "settings/reset_all.h"

#include "settings/config_batch.h"
#include "settings/sensor_config.h"

namespace fbg {

std::string ResetAll(Tables& tables, const std::string& configPath) {
  ClearAllTables(tables);
  const ConfigBatch batch(configPath);
  LoadAllSensorConfig(batch, tables.sensors);
  return batch.Problem();
}

}  // namespace fbg
