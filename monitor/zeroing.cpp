/*
 * Sets each present sensor's coefficient, initial quantity and reference wavelength from its
 * newest sample. Then it writes all sensor fields to the config file in one batch and posts the
 * done text, followed by the not-saved text when writing failed.
 */
#include "monitor/zeroing.h"

#include "monitor/present_sample.h"
#include "settings/config_batch.h"
#include "settings/sensor_config.h"

namespace fbg {

bool ZeroSensors(Tables& tables, const std::string& configPath, float coefficient,
                 float initialQuantity, MessageSink& sink) {
  constexpr auto kRelaxed = std::memory_order_relaxed;
  SensorTable& st = tables.sensors;
  ForEachPresentSample(tables, [&](int k, float w) {
    st.FUNB[k].store(coefficient, kRelaxed);
    st.FUNC[k].store(initialQuantity, kRelaxed);
    st.WL0[k].store(w, kRelaxed);
  });

  ConfigBatch batch(configPath);
  // Through &&, Commit is skipped when writing the fields into the batch already failed.
  const bool saved = WriteAllSensorConfig(batch, st) && batch.Commit();
  sink.Post(WindowMessage::StatusText, kZeroingDoneText);
  if (!saved) sink.Post(WindowMessage::StatusText, kConfigNotSavedText);
  return saved;
}

}  // namespace fbg
