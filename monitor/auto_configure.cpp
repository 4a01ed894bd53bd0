/*
 * Gives each present sensor a window centred on its newest sample and sets its coefficient,
 * initial quantity and reference wavelength, then posts the done text; the stores are relaxed, so
 * readers may briefly see old and new fields mixed.
 */
#include "monitor/auto_configure.h"

#include "monitor/present_sample.h"

namespace fbg {

void AutoConfigureSensors(Tables& tables, float halfWidth, float initialQuantity, float coefficient,
                          MessageSink& sink) {
  constexpr auto kRelaxed = std::memory_order_relaxed;
  SensorTable& st = tables.sensors;
  ForEachPresentSample(tables, [&](int k, float w) {
    // With halfWidth 0.2 and a newest sample of 1550.0, MinWL becomes 1549.8 and MaxWL 1550.2.
    st.MinWL[k].store(w - halfWidth, kRelaxed);
    st.MaxWL[k].store(w + halfWidth, kRelaxed);
    st.FUNB[k].store(coefficient, kRelaxed);
    st.FUNC[k].store(initialQuantity, kRelaxed);
    st.WL0[k].store(w, kRelaxed);
  });
  sink.Post(WindowMessage::StatusText, kAutoConfigureDoneText);
}

}  // namespace fbg
