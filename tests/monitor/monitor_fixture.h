#pragma once
// Real tables fed through the real peak assignment, for the monitor tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/decode_context.h"
#include "core/peak_assignment.h"
#include "core/tables.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {

class MonitorTest : public ::testing::Test {
 protected:
  Tables& T() { return *tables_; }
  int Slot(int c, int s) const { return SensorIndex(c, s); }

  // Peak s of channel c at x, assigned by position to sensor s.
  void Feed(int c, int s, float x, PeakObserver* observer = nullptr) {
    AssignPeak(DecodeContext{*tables_, sink_, observer}, c, s, x);
  }

  // Every configuration field of every sensor set to its own marker value.
  void MarkConfiguration() {
    SensorTable& st = tables_->sensors;
    for (int k = 0; k < kSensorSlotCount; ++k) {
      st.FUNA[k] = 7.0f;
      st.FUNB[k] = 8.0f;
      st.FUNC[k] = 9.0f;
      st.WL0[k] = 10.0f;
      st.MinWL[k] = 11.0f;
      st.MaxWL[k] = 12.0f;
      st.TC[k] = 13.0f;
      st.TCH[k] = 1;
      st.TCS[k] = 2;
    }
  }

  // The fields that neither zeroing nor the configuration may touch.
  void ExpectUntouchedCompensation(int k) {
    const SensorTable& st = tables_->sensors;
    EXPECT_EQ(st.FUNA[k], 7.0f) << k;
    EXPECT_EQ(st.TC[k], 13.0f) << k;
    EXPECT_EQ(st.TCH[k], 1) << k;
    EXPECT_EQ(st.TCS[k], 2) << k;
  }

  void ExpectUnchanged(int k) {
    const SensorTable& st = tables_->sensors;
    ExpectUntouchedCompensation(k);
    EXPECT_EQ(st.FUNB[k], 8.0f) << k;
    EXPECT_EQ(st.FUNC[k], 9.0f) << k;
    EXPECT_EQ(st.WL0[k], 10.0f) << k;
    EXPECT_EQ(st.MinWL[k], 11.0f) << k;
    EXPECT_EQ(st.MaxWL[k], 12.0f) << k;
  }

  // Sensors that must be left alone: (5,3) has data but its channel's flag
  // is clear; (6,1) is present with an emptied row (mode switch); (3,0)
  // holds a spectrum in spectrum mode; (10,10) never had data.
  void MakeSensorsToSkip() {
    Feed(5, 3, 1540000.0f);
    T().ChannelPresent[5] = 0;
    Feed(6, 1, 1541000.0f);
    T().trend.MarkEmpty(Slot(6, 1));
  }
  void ExpectSkippedUnchanged() {
    for (int k : {Slot(5, 3), Slot(6, 1), Slot(10, 10)}) ExpectUnchanged(k);
  }

  std::unique_ptr<Tables> tables_ = std::make_unique<Tables>();
  RecordingSink sink_;
  TempDir dir_;
};

}  // namespace fbg::test
