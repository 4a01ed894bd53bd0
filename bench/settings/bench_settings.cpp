// ResetAll (8,640 reads) and zeroing (8,640 writes) against a config.ini that
// holds all nine sections for all 960 sensors, each beside the same work done
// one key at a time through the single-value calls (the file read, or read
// and replaced, once per key).
//
// The single-write baseline costs a file replace with fsync per key (minutes
// for 8,640 keys), so by default it times every 16th key and scales up; run
// with --full to time all of them. Figures print as "name: value unit".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/decode_context.h"
#include "core/peak_assignment.h"
#include "core/tables.h"
#include "monitor/zeroing.h"
#include "settings/config_access.h"
#include "settings/config_batch.h"
#include "settings/config_keys.h"
#include "settings/reset_all.h"
#include "settings/sensor_config.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepeats = 15;
constexpr int kSampleStride = 16;
constexpr int kKeyCount = fbg::config::kSensorFieldCount * fbg::kSensorSlotCount;  // 8,640

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename F>
double MedianMs(F&& f) {
  std::vector<double> times;
  for (int i = 0; i < kRepeats; ++i) {
    const auto t0 = Clock::now();
    f();
    times.push_back(Ms(Clock::now() - t0));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void FillConfiguration(fbg::SensorTable& st) {
  for (int k = 0; k < fbg::kSensorSlotCount; ++k) {
    st.FUNA[k] = 1e-6f * static_cast<float>(k);
    st.FUNB[k] = 0.1f;
    st.FUNC[k] = static_cast<float>(k);
    st.WL0[k] = 1510000.0f + 50.0f * static_cast<float>(k);
    st.MinWL[k] = st.WL0[k].load() - 2000.0f;
    st.MaxWL[k] = st.WL0[k].load() + 2000.0f;
    st.TC[k] = 0.0f;
    st.TCH[k] = k % fbg::kChannelCount;
    st.TCS[k] = k % fbg::kSensorsPerChannel;
  }
}

class QuietSink final : public fbg::MessageSink {
 public:
  void Post(fbg::WindowMessage, std::string_view) noexcept override {}
};

}  // namespace

int main(int argc, char** argv) {
  const bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
  const int stride = full ? 1 : kSampleStride;
  fbg::test::TempDir dir;
  const std::string path = (dir / "config.ini").string();

  auto tables = std::make_unique<fbg::Tables>();
  FillConfiguration(tables->sensors);
  {
    fbg::ConfigBatch batch(path);
    fbg::WriteAllSensorConfig(batch, tables->sensors);
    batch.WriteInt(fbg::config::kParameterSection, fbg::config::kBaud, 1);
    if (!batch.Commit()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  std::printf("config_size: %ld bytes\n", std::ftell(f));
  std::fclose(f);
  std::printf("config_keys: %d keys\n", kKeyCount);

  // Its parts: emptying the tables, reading the file, the lookups.
  const double clearMs = MedianMs([&] { fbg::ClearAllTables(*tables); });
  const double loadMs = MedianMs([&] { fbg::ConfigBatch batch(path); });
  const fbg::ConfigBatch loaded(path);
  const double fieldsMs = MedianMs([&] { fbg::LoadAllSensorConfig(loaded, tables->sensors); });

  // ResetAll: one read of the file.
  const double resetMs = MedianMs([&] { fbg::ResetAll(*tables, path); });

  // The naive reset: the file read once per key.
  const auto r0 = Clock::now();
  int readKeys = 0;
  fbg::ClearAllTables(*tables);
  for (int k = 0; k < fbg::kSensorSlotCount; ++k) {
    for (int q = 0; q < fbg::config::kSensorFieldCount; ++q) {
      if ((k * fbg::config::kSensorFieldCount + q) % stride != 0) continue;
      const float v =
          fbg::ReadSensorConfig(path, fbg::config::kSensorSections[static_cast<std::size_t>(q)],
                                k / fbg::kSensorsPerChannel, k % fbg::kSensorsPerChannel, 0.0f);
      tables->sensors.FUNC[k].store(v, std::memory_order_relaxed);
      ++readKeys;
    }
  }
  const double resetBaselineMs = Ms(Clock::now() - r0) * kKeyCount / readKeys;

  // Zeroing with every sensor present.
  QuietSink sink;
  fbg::ResetAll(*tables, path);
  const fbg::DecodeContext ctx{*tables, sink};
  for (int c = 0; c < fbg::kChannelCount; ++c) {
    for (int s = 0; s < fbg::kSensorsPerChannel; ++s) {
      fbg::AssignPeak(ctx, c, s, 1520000.0f + 100.0f * static_cast<float>(s));
    }
  }
  bool saved = true;
  const double zeroMs =
      MedianMs([&] { saved = fbg::ZeroSensors(*tables, path, 0.1f, 0.0f, sink) && saved; });
  if (!saved) {
    std::fprintf(stderr, "zeroing could not write %s\n", path.c_str());
    return 1;
  }

  // The naive zeroing: the file read and replaced once per key.
  const auto z0 = Clock::now();
  int writtenKeys = 0;
  for (int k = 0; k < fbg::kSensorSlotCount; ++k) {
    for (int q = 0; q < fbg::config::kSensorFieldCount; ++q) {
      if ((k * fbg::config::kSensorFieldCount + q) % stride != 0) continue;
      fbg::WriteSensorConfig(path, fbg::config::kSensorSections[static_cast<std::size_t>(q)],
                             k / fbg::kSensorsPerChannel, k % fbg::kSensorsPerChannel,
                             tables->sensors.WL0[k].load(std::memory_order_relaxed));
      ++writtenKeys;
    }
  }
  const double zeroBaselineMs = Ms(Clock::now() - z0) * kKeyCount / writtenKeys;

  std::printf("resetall_time: %.2f ms\n", resetMs);
  std::printf("resetall_clear_tables_time: %.2f ms\n", clearMs);
  std::printf("resetall_file_read_time: %.2f ms\n", loadMs);
  std::printf("resetall_fields_from_file_time: %.2f ms\n", fieldsMs);
  std::printf("resetall_baseline_time: %.1f ms\n", resetBaselineMs);
  std::printf("resetall_baseline_keys_timed: %d keys\n", readKeys);
  std::printf("resetall_speedup: %.0f x\n", resetBaselineMs / resetMs);
  std::printf("zeroing_time: %.2f ms\n", zeroMs);
  std::printf("zeroing_baseline_time: %.1f ms\n", zeroBaselineMs);
  std::printf("zeroing_baseline_keys_timed: %d keys\n", writtenKeys);
  std::printf("zeroing_speedup: %.0f x\n", zeroBaselineMs / zeroMs);
  return 0;
}
