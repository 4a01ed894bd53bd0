#include "settings/reset_all.h"

#include "settings/config_batch.h"
#include "settings/sensor_config.h"

namespace fbg {

void ResetAll(Tables& tables, const std::string& configPath) {
  ClearAllTables(tables);
  LoadAllSensorConfig(ConfigBatch(configPath), tables.sensors);
}

}  // namespace fbg
