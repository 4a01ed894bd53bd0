/*
 * Gives each core test its own heap-allocated Tables and ReceiveBuffer, cleared and reset in the
 * constructor, and a RecordingSink wired into every DecodeContext. Feed passes bytes through
 * AppendAndCut, and the other helpers read results back by channel and sensor or by slot.
 */
#pragma once
// Fresh tables, a receive buffer and a recording sink for each test.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/frame_reassembly.h"
#include "tests/core/frame_builder.h"
#include "tests/support/recording_sink.h"

namespace fbg::test {

class CoreTest : public ::testing::Test {
 protected:
  CoreTest() : tables_(std::make_unique<Tables>()), rb_(std::make_unique<ReceiveBuffer>()) {
    ClearAllTables(*tables_);
    ResetReceiveBuffer(*rb_);
  }

  // The context refers to the fixture's tables and sink, so it must not outlive the fixture.
  DecodeContext Context() { return DecodeContext{*tables_, sink_, nullptr}; }
  void Feed(const Bytes& b) { AppendAndCut(*rb_, b.data(), b.size(), Context()); }
  Tables& T() { return *tables_; }
  float Last(int c, int s) { return T().sensors.LastWavelength[SensorIndex(c, s)].load(); }
  bool Present(int c, int s) { return T().sensors.SensorPresent[SensorIndex(c, s)].load() == 1; }
  std::vector<float> RowOf(int slot) {
    const TrendRowView v = T().trend.Row(slot);
    std::vector<float> out;
    // last is the highest index taken, so a row whose last is -1 gives an empty vector.
    for (int i = 0; i <= v.last; ++i) out.push_back(v.At(i));
    return out;
  }

  std::unique_ptr<Tables> tables_;
  std::unique_ptr<ReceiveBuffer> rb_;
  RecordingSink sink_;
};

}  // namespace fbg::test
