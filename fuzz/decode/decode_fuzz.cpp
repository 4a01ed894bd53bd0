// Arbitrary bytes through AppendAndCut in every protocol version and matching
// mode. After each read no index may have left its bounds.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/frame_reassembly.h"

namespace {

struct Station {
  std::unique_ptr<fbg::Tables> tables = std::make_unique<fbg::Tables>();
  std::unique_ptr<fbg::ReceiveBuffer> buffer = std::make_unique<fbg::ReceiveBuffer>();
  fbg::NullMessageSink sink;

  Station() {
    fbg::ClearAllTables(*tables);
    // Windows on half of the sensors, some overlapping, some half-open.
    for (int k = 0; k < fbg::kSensorSlotCount; k += 2) {
      tables->sensors.MinWL[k] = 1515000.0f + 1000.0f * (k % 30);
      tables->sensors.MaxWL[k] = (k % 7 == 0) ? 0.0f : 1517000.0f + 1000.0f * (k % 30);
      tables->sensors.FUNB[k] = 1.0f;
      tables->sensors.TC[k] = (k % 5 == 0) ? 0.5f : 0.0f;
      tables->sensors.TCH[k] = k * 13;  // out of range on purpose
      tables->sensors.TCS[k] = -k;
    }
  }

  void StartInput(uint8_t options) {
    fbg::Tables& t = *tables;
    for (int k = 0; k < fbg::kSensorSlotCount; ++k) {
      t.trend.MarkEmpty(k);
      t.sensors.SensorPresent[k] = 0;
    }
    for (auto& c : t.ChannelPresent) c = 0;
    t.modes.ProtocolVersion = options % 3;
    t.modes.WindowMatching = (options >> 2) & 1;
    t.modes.DynamicTracking = (options >> 3) & 1;
    t.modes.TrendDivisor = fbg::kTrendDivisors[(options >> 4) % 5];
    t.modes.DeviceMode = (options >> 7) & 1;
    fbg::ResetReceiveBuffer(*buffer);
  }

  void CheckBounds() const {
    if (buffer->ReceiveFill < -1 || buffer->ReceiveFill > fbg::kReceiveBufferSize - 1) std::abort();
    for (int k = 0; k < fbg::kSensorSlotCount; ++k) {
      const int32_t last = tables->trend.TrendLast(k);
      if (last < -1 || last > fbg::kTrendRowCapacity) std::abort();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Station station;
  if (size < 2) return 0;
  station.StartInput(data[0]);
  // data[1] chooses how the rest is cut into reads.
  const size_t chunk = 1 + data[1] * 61u;
  const fbg::DecodeContext ctx{*station.tables, station.sink, nullptr};
  for (size_t at = 2; at < size; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    fbg::AppendAndCut(*station.buffer, data + at, n, ctx);
    station.CheckBounds();
    // Divisor changes between reads, as the window may make them.
    station.tables->modes.TrendDivisor = fbg::kTrendDivisors[(at / chunk + data[0]) % 5];
  }
  return 0;
}
