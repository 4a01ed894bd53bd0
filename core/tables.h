#pragma once
// The measurement tables every part of the station shares: per-sensor
// configuration and live readings, the wavelength histories, channel presence
// and the mode flags.
//
// Threads: the receive worker writes the live fields, the histories, DeviceMode
// and the spectrum reset flags; the window thread runs the resets and writes the
// configuration and the option flags; the recorder only reads. There is no lock:
// every element is atomic, read and written whole with relaxed order, and a
// reader may see fields of one sensor from two successive readings. Where an
// order matters (a history sample before TrendLast), TrendHistory publishes with
// release and reads with acquire. Indexes read from shared values are checked
// where they are used.
//
// The whole set is large (the histories hold 960 x 24,576 floats); create it
// once with std::make_unique<Tables>() and pass it by reference.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/frame_times.h"
#include "core/limits.h"
#include "core/protocol.h"
#include "core/trend_history.h"

namespace fbg {

using AtomicFloat = std::atomic<float>;

// The live readings of one sensor. Every peak assigned to the sensor writes
// all of them, so they share one cache line: a frame's update of a sensor
// dirties one line instead of one line in each of eight arrays.
struct alignas(32) SensorLive {
  AtomicFloat LastWavelength{0.0f};
  AtomicFloat SensorValue{0.0f};
  AtomicFloat MinWavelengthSeen{0.0f};  // 0 = none yet
  AtomicFloat MaxWavelengthSeen{0.0f};  // 0 = none yet
  AtomicFloat MinValueSeen{0.0f};
  AtomicFloat MaxValueSeen{0.0f};
  AtomicFloat WavelengthStep{0.0f};
  AtomicFloat ValueStep{0.0f};
};
static_assert(sizeof(SensorLive) == 32 && alignof(SensorLive) == 32,
              "two sensors' live readings per cache line, none split across two");
static_assert(AtomicFloat::is_always_lock_free);

// One live field of every sensor, indexed by slot like an array:
// sensors.SensorValue[k] is sensors.live[k].SensorValue.
template <AtomicFloat SensorLive::*Field>
class LiveColumn {
 public:
  explicit LiveColumn(SensorLive* rows) : rows_(rows) {}
  LiveColumn(const LiveColumn&) = delete;
  LiveColumn& operator=(const LiveColumn&) = delete;
  AtomicFloat& operator[](int k) { return rows_[k].*Field; }
  const AtomicFloat& operator[](int k) const { return rows_[k].*Field; }

 private:
  SensorLive* const rows_;
};

struct SensorTable {
  // Configuration, named after its settings sections.
  AtomicFloat FUNA[kSensorSlotCount];
  AtomicFloat FUNB[kSensorSlotCount];
  AtomicFloat FUNC[kSensorSlotCount];
  AtomicFloat WL0[kSensorSlotCount];    // initial wavelength, pm
  AtomicFloat MinWL[kSensorSlotCount];  // window edges, pm; 0 = no window
  AtomicFloat MaxWL[kSensorSlotCount];
  AtomicFloat TC[kSensorSlotCount];            // compensation coefficient; 0 = none
  std::atomic<int32_t> TCH[kSensorSlotCount];  // reference channel, 0-based, unchecked
  std::atomic<int32_t> TCS[kSensorSlotCount];  // reference sensor, 0-based, unchecked

  // Live fields, written by peak assignment: one record per slot, and each
  // field also as an indexable column for readers that take one field of
  // many sensors.
  alignas(64) SensorLive live[kSensorSlotCount];
  LiveColumn<&SensorLive::LastWavelength> LastWavelength{live};
  LiveColumn<&SensorLive::SensorValue> SensorValue{live};
  LiveColumn<&SensorLive::MinWavelengthSeen> MinWavelengthSeen{live};
  LiveColumn<&SensorLive::MaxWavelengthSeen> MaxWavelengthSeen{live};
  LiveColumn<&SensorLive::MinValueSeen> MinValueSeen{live};
  LiveColumn<&SensorLive::MaxValueSeen> MaxValueSeen{live};
  LiveColumn<&SensorLive::WavelengthStep> WavelengthStep{live};
  LiveColumn<&SensorLive::ValueStep> ValueStep{live};
  // Apart from the records: it is read by every peak but written only when it
  // changes, so its line stays shared among 64 sensors.
  alignas(64) std::atomic<uint8_t> SensorPresent[kSensorSlotCount];
};

enum LinkKindId : int32_t { kLinkSerial = 0, kLinkUdp = 1 };
enum DeviceModeId : int32_t { kWavelengthMode = 0, kSpectrumMode = 1 };

struct ModeFlags {
  std::atomic<int32_t> ProtocolVersion{kProtocolV10};
  std::atomic<int32_t> LinkKind{kLinkUdp};
  std::atomic<int32_t> DeviceMode{kWavelengthMode};
  std::atomic<int32_t> SpectrumRangeReset{0};
  std::atomic<int32_t> SpectrumAxisReset{0};
  // Never 0: a new divisor is stored in one write.
  std::atomic<uint32_t> TrendDivisor{kDefaultTrendDivisor};
  std::atomic<uint8_t> WindowMatching{0};
  std::atomic<uint8_t> DynamicTracking{0};
  std::atomic<int32_t> JumpMonitorOn{0};
  std::atomic<int32_t> JumpThreshold{kDefaultJumpThreshold};
};

// Counters of the decoder, single writer (the receive worker), read by anyone.
struct DecodeCounters {
  std::atomic<uint64_t> FramesDecoded{0};  // frames cut from the stream and decoded
  std::atomic<uint64_t> PeaksAssigned{0};
  std::atomic<uint64_t> BytesDiscarded{0};  // dropped while resynchronising
};

struct Tables {
  // Every frame touches all 960 history rows, each on pages of its own; on
  // small pages that thrashes the TLB. The tables ask for huge pages.
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;

  SensorTable sensors;
  TrendHistory trend;
  // When each frame arrived, for the time axis (written by the receive worker).
  FrameTimes frameTimes;
  std::atomic<uint8_t> ChannelPresent[kChannelCount];
  ModeFlags modes;
  DecodeCounters counters;

  // Rows in use for the present TrendDivisor.
  int TrendRowLengthNow() const {
    return TrendRowLength(modes.TrendDivisor.load(std::memory_order_relaxed));
  }
};

// Channel presence 0, every history row cleared and empty, every live field 0
// including LastWavelength. The configuration stays; reloading it belongs to
// the settings (ResetAll).
void ClearAllTables(Tables& t);

// After a mode change, run by the window: like ClearAllTables but keeps
// LastWavelength.
void ResetLive(Tables& t);

// After a mode switch in the stream, run by the decoder: TrendLast = -1 for
// every present sensor of a present channel; nothing else changes.
void ResetTrendIndexes(Tables& t);

// TCH/TCS are stored unchecked; every user clamps them before indexing.
inline int ClampChannel(int32_t c) {
  return c < 0 ? 0 : (c >= kChannelCount ? kChannelCount - 1 : c);
}
inline int ClampSensor(int32_t s) {
  return s < 0 ? 0 : (s >= kSensorsPerChannel ? kSensorsPerChannel - 1 : s);
}

}  // namespace fbg
