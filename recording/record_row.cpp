#include "recording/record_row.h"

#include <cstring>

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr char kPlaceholder[] = "0,0,";
constexpr size_t kPlaceholderLength = sizeof(kPlaceholder) - 1;
constexpr int kYearDigits = 4;
constexpr int kFieldDigits = 2;

char* FormatTimeStamp(const RecordTime& t, char* p) {
  p = FormatUnsigned(p, static_cast<uint32_t>(t.year), kYearDigits);
  *p++ = '-';
  p = FormatUnsigned(p, static_cast<uint32_t>(t.month), kFieldDigits);
  *p++ = '-';
  p = FormatUnsigned(p, static_cast<uint32_t>(t.day), kFieldDigits);
  *p++ = ' ';
  p = FormatUnsigned(p, static_cast<uint32_t>(t.hour), kFieldDigits);
  *p++ = ':';
  p = FormatUnsigned(p, static_cast<uint32_t>(t.minute), kFieldDigits);
  *p++ = ':';
  p = FormatUnsigned(p, static_cast<uint32_t>(t.second), kFieldDigits);
  *p++ = ',';
  return p;
}

}  // namespace

void TakeSnapshot(const Tables& tables, const RecordTime& time, RecordSample& sample) {
  sample.time = time;
  for (int c = 0; c < kChannelCount; ++c) {
    sample.channelPresent[c] = tables.ChannelPresent[c].load(kRelaxed);
  }
  const SensorTable& s = tables.sensors;
  for (int k = 0; k < kSensorSlotCount; ++k) {
    sample.wavelength[k] = s.LastWavelength[k].load(kRelaxed);
    sample.value[k] = s.SensorValue[k].load(kRelaxed);
  }
}

size_t FormatRecordRow(const RecordSample& sample, bool fixedColumns, char* out) {
  char* p = FormatTimeStamp(sample.time, out);
  for (int c = 0; c < kChannelCount; ++c) {
    if (sample.channelPresent[c] == 0) continue;
    p = FormatUnsigned(p, static_cast<uint32_t>(c + 1));
    *p++ = ',';
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int k = SensorIndex(c, s);
      const float wavelength = sample.wavelength[k];
      if (wavelength != 0.0f) {
        p = FormatWavelength(p, wavelength);
        *p++ = ',';
        p = FormatValue(p, sample.value[k]);
        *p++ = ',';
      } else if (fixedColumns) {
        std::memcpy(p, kPlaceholder, kPlaceholderLength);
        p += kPlaceholderLength;
      }
    }
  }
  *p++ = '\r';
  *p++ = '\n';
  return static_cast<size_t>(p - out);
}

}  // namespace fbg
