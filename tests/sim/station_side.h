#pragma once
// The station's receive path (reassembly, decoding, assignment) for checking
// what the simulator sends: bytes in, tables out.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/decode_context.h"
#include "core/frame_reassembly.h"
#include "core/tables.h"
#include "tests/support/recording_sink.h"
#include "tools/fbg_sim/frame_encoder.h"

namespace fbg::sim::test {

class StationSide {
 public:
  explicit StationSide(ProtocolVersionId p) : tables_(std::make_unique<Tables>()) {
    ClearAllTables(*tables_);
    tables_->modes.ProtocolVersion.store(p);
    rb_ = std::make_unique<ReceiveBuffer>();
    ResetReceiveBuffer(*rb_);
  }

  void Feed(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    AppendAndCut(*rb_, bytes.data(), bytes.size(), ctx_);
  }
  // A bare start marker: ends the last frame so it is decoded.
  void FeedMarker(ProtocolVersionId p) {
    const std::vector<uint8_t> marker(MarkerLength(p), 0xFF);
    Feed(marker);
  }

  Tables& tables() { return *tables_; }
  fbg::test::RecordingSink& sink() { return sink_; }
  uint64_t FramesDecoded() const { return tables_->counters.FramesDecoded.load(); }
  float Wavelength(int c, int s) const {
    return tables_->sensors.LastWavelength[SensorIndex(c, s)].load();
  }
  bool Present(int c, int s) const {
    return tables_->sensors.SensorPresent[SensorIndex(c, s)].load() != 0;
  }
  int32_t DeviceMode() const { return tables_->modes.DeviceMode.load(); }
  // The stored spectrum of channel c (relative to its minimum, as stored).
  std::vector<float> Spectrum(int c) const {
    const TrendRowView row = tables_->trend.Row(SensorIndex(c, 0));
    std::vector<float> v;
    for (int32_t i = 0; i < row.last; ++i) v.push_back(row.At(i));
    return v;
  }

 private:
  std::unique_ptr<Tables> tables_;
  std::unique_ptr<ReceiveBuffer> rb_;
  fbg::test::RecordingSink sink_;
  DecodeContext ctx_{*tables_, sink_, nullptr};
};

}  // namespace fbg::sim::test
