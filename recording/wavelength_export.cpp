/*
 * Turns one snapshot of the tables into a text table of present wavelengths and writes it to a
 * file. WavelengthColumnsText lays out the header and the sensor lines, AppendWholePicometres
 * renders each cell, and ExportWavelengthColumns writes the whole text in one write, then closes
 * the file and turns any failure into a message.
 */
#include "recording/wavelength_export.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "sample/fixed_format.h"
#include "sample/record_file.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kChannelNumberDigits = 2;
constexpr char kLineEnd[] = "\r\n";

void AppendWholePicometres(std::string& out, float wavelength) {
  // Truncation towards zero as "%ld" of a cast. Out-of-range values (not
  // finite, beyond 64 bits) cannot be a device reading; clamp them rather
  // than invoke undefined behaviour.
  int64_t whole = 0;
  if (std::isfinite(wavelength)) {
    const double t = std::trunc(static_cast<double>(wavelength));
    const double limit = static_cast<double>(std::numeric_limits<int64_t>::max());
    // The limit as a double is 2^63, so any value at or beyond it saturates; for example, 1550.9
    // gives 1550, -3.7 gives -3, and NaN gives 0.
    whole = t >= limit
                ? std::numeric_limits<int64_t>::max()
                : (t <= -limit ? std::numeric_limits<int64_t>::min() : static_cast<int64_t>(t));
  }
  char digits[24];
  char* p = digits;
  uint64_t magnitude = static_cast<uint64_t>(whole);
  if (whole < 0) {
    *p++ = '-';
    // Negating in unsigned arithmetic gives the magnitude even of the int64 minimum, which signed
    // negation would overflow; 24 characters hold a sign and 20 digits.
    magnitude = 0 - magnitude;
  }
  p = FormatUnsigned(p, magnitude);
  out.append(digits, p);
}

}  // namespace

std::string WavelengthColumnsText(const Tables& tables) {
  bool present[kChannelCount];
  for (int c = 0; c < kChannelCount; ++c) present[c] = tables.ChannelPresent[c].load(kRelaxed) != 0;
  // One snapshot, so that the test for "has a wavelength" and the cells agree.
  float wavelength[kSensorSlotCount];
  for (int k = 0; k < kSensorSlotCount; ++k) {
    wavelength[k] = tables.sensors.LastWavelength[k].load(kRelaxed);
  }

  std::string out;
  for (int c = 0; c < kChannelCount; ++c) {
    if (!present[c]) continue;
    char number[8];
    // Two digits with leading zero: channel index 0 becomes "CH01,".
    char* p = FormatUnsigned(number, static_cast<uint32_t>(c + 1), kChannelNumberDigits);
    out += "CH";
    out.append(number, p);
    out += ',';
  }
  out += kLineEnd;

  for (int s = 0; s < kSensorsPerChannel; ++s) {
    bool any = false;
    for (int c = 0; c < kChannelCount && !any; ++c) {
      // A sensor line is written only when some present channel holds a non-zero wavelength there,
      // since zero stands for no reading.
      any = present[c] && wavelength[SensorIndex(c, s)] != 0.0f;
    }
    if (!any) continue;
    for (int c = 0; c < kChannelCount; ++c) {
      if (!present[c]) continue;
      const float w = wavelength[SensorIndex(c, s)];
      // A zero cell stays empty, but its comma is still written so that columns keep their place.
      if (w != 0.0f) AppendWholePicometres(out, w);
      out += ',';
    }
    out += kLineEnd;
  }
  return out;
}

ExportResult ExportWavelengthColumns(const Tables& tables, const std::string& path) {
  const std::string text = WavelengthColumnsText(tables);
  RecordFile file;
  if (!file.Open(path)) {
    return {false, "Open file failed: " + path + ": " + ErrorText(file.LastError())};
  }
  if (!file.Write(text.data(), text.size())) {
    // The write's error text is taken before Close, which could change LastError.
    ExportResult r{false, "Write failed: " + path + ": " + ErrorText(file.LastError())};
    file.Close();
    return r;
  }
  // A failing Close is reported as a write failure as well.
  if (!file.Close()) return {false, "Write failed: " + path + ": " + ErrorText(file.LastError())};
  return {true, {}};
}

}  // namespace fbg
