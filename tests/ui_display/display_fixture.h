#pragma once
// Tables shared by the display tests (they are large: one allocation for the
// whole run), emptied before each test, with helpers that fill sensors the way
// the receive worker does.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/tables.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui::test {

class DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!shared_) shared_ = std::make_unique<Tables>();
  }

  void SetUp() override {
    ClearAllTables(T());
    // The configuration outlives ClearAllTables, as it does in the station;
    // a test must not inherit the windows or coefficients another one set.
    auto& st = T().sensors;
    for (int i = 0; i < kSensorSlotCount; ++i) {
      for (AtomicFloat* field : {&st.FUNA[i], &st.FUNB[i], &st.FUNC[i], &st.WL0[i], &st.MinWL[i],
                                 &st.MaxWL[i], &st.TC[i]}) {
        field->store(0.0f);
      }
      st.TCH[i].store(0);
      st.TCS[i].store(0);
    }
    T().modes.DeviceMode.store(kWavelengthMode);
    T().modes.TrendDivisor.store(1);
    T().modes.SpectrumRangeReset.store(0);
    T().modes.SpectrumAxisReset.store(0);
    options_ = DisplayOptions{};
  }

  Tables& T() { return *shared_; }
  DisplayOptions& O() { return options_; }

  // A present sensor whose history holds samples, oldest first; the newest
  // sample becomes LastWavelength.
  void AddSensor(int c, int s, const std::vector<float>& samples) {
    const int i = SensorIndex(c, s);
    T().ChannelPresent[c].store(1);
    T().sensors.SensorPresent[i].store(1);
    float step = 0;
    for (float x : samples) T().trend.Append(i, x, T().TrendRowLengthNow(), &step);
    if (!samples.empty()) T().sensors.LastWavelength[i].store(samples.back());
  }

  // A spectrum of channel c in the row of its sensor 0.
  void AddSpectrum(int c, const std::vector<float>& samples) {
    const int i = SensorIndex(c, 0);
    T().ChannelPresent[c].store(1);
    T().sensors.SensorPresent[i].store(1);
    T().trend.StoreSpectrum(i, samples.data(), static_cast<int32_t>(samples.size()));
  }

  static inline std::unique_ptr<Tables> shared_;
  DisplayOptions options_;
};

}  // namespace fbg::ui::test
