#pragma once
// Rows for the review tests, written by the recorder's own row writer: a
// sample with a few channels present, and files of such rows in every form.

#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "recording/record_row.h"
#include "review/row_parser.h"
#include "sample/sample_time.h"

namespace fbg::test {

// A sample at epochNs (local broken-down time to the millisecond) with the
// given channels present; sensor s of channel c reads a wavelength that is a
// multiple of 1/8 pm (exact in "%.4f") and a value that is a multiple of
// 1/64 (exact in "%f"), or none when (row + c + s) % 7 == 0.
inline std::unique_ptr<RecordSample> MakeSample(int64_t epochNs, const std::vector<int>& channels,
                                                int64_t row, std::mt19937* rng = nullptr) {
  auto s = std::make_unique<RecordSample>();
  *s = RecordSample{};
  s->time = LocalTimeOf(static_cast<std::time_t>(epochNs / 1'000'000'000));
  s->time.millisecond = static_cast<int32_t>(epochNs / 1'000'000 % 1000);
  s->time.epochNs = epochNs;
  for (int c : channels) {
    s->channelPresent[c] = 1;
    for (int k = 0; k < kSensorsPerChannel; ++k) {
      const int i = SensorIndex(c, k);
      if ((row + c + k) % 7 == 0) continue;
      const int64_t jitter = rng ? static_cast<int64_t>((*rng)() % 80000) : (row * 13 + k) % 997;
      s->wavelength[i] =
          1510000.0f + static_cast<float>(c * 2000 + k * 60) + static_cast<float>(jitter) / 8.0f;
      s->value[i] = static_cast<float>(jitter - 400) / 64.0f;
    }
  }
  return s;
}

// The series a sample should read back as.
inline std::vector<float> ExpectedSeries(const RecordSample& s) {
  std::vector<float> v(review::kSeriesCount, NAN);
  for (int i = 0; i < kSensorSlotCount; ++i) {
    if (s.channelPresent[i / kSensorsPerChannel] && s.wavelength[i] != 0.0f) {
      v[review::SeriesOf(i, review::Quantity::Wavelength)] = s.wavelength[i];
      v[review::SeriesOf(i, review::Quantity::Value)] = s.value[i];
    }
  }
  return v;
}

inline std::string RowText(const RecordSample& s, RecordTimeFormat format, bool fixed = true,
                           bool crlf = true) {
  std::string text(kMaxRecordRowBytes, '\0');
  text.resize(FormatRecordRow(s, fixed, text.data(), format));
  if (!crlf) text.erase(text.size() - 2, 1);
  return text;
}

inline std::string HeaderText(const RecordSample& s) {
  std::string text(kMaxRecordHeaderBytes, '\0');
  text.resize(FormatRecordHeader(s, true, text.data()));
  return text;
}

// Same float, or both NaN.
inline bool SameReading(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace fbg::test
