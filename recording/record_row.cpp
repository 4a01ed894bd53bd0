/*
 * Builds the CSV header line and the CSV row of one sample in the caller's buffer. Each helper
 * writes at p and returns the position after its text, and the public functions return the final
 * offset from out. The time comes first, in one of four RecordTimeFormat styles, then the present
 * channels in ascending order. Header and row skip channels and sensors by the same tests, so for
 * the same sample and fixedColumns each header name lines up with one row field.
 */
#include "recording/record_row.h"

#include <cstring>

#include "sample/fixed_format.h"

namespace fbg {
namespace {

// Stands in for a sensor without a wavelength when fixedColumns is on, keeping the row's two
// fields per sensor in step with the header's two names.
constexpr char kPlaceholder[] = "0,0,";
constexpr size_t kPlaceholderLength = sizeof(kPlaceholder) - 1;
constexpr int kYearDigits = 4;
constexpr int kFieldDigits = 2;

// Writes "YYYY-MM-DD hh:mm:ss," with each field zero-padded to its minimum width, so month 3
// becomes "03"; a wider value is written in full.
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

constexpr int kMillisecondDigits = 3;

char* FormatEpochNs(int64_t epochNs, char* p) {
  if (epochNs < 0) {
    *p++ = '-';
    epochNs = -epochNs;
  }
  // Digits are collected lowest first and then copied out in reverse, so 1500 is gathered as
  // "0051" and written "1500,".
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + epochNs % 10);
    epochNs /= 10;
  } while (epochNs > 0);
  while (n > 0) *p++ = digits[--n];
  *p++ = ',';
  return p;
}

// Seconds leaves the switch and gets the plain stamp at the end.
char* FormatTime(const RecordTime& t, RecordTimeFormat format, char* p) {
  switch (format) {
    case RecordTimeFormat::Seconds:
      break;
    case RecordTimeFormat::Milliseconds:
      p = FormatTimeStamp(t, p);
      // For example "…:05," becomes "…:05." and millisecond 7 is then written as "007,".
      p[-1] = '.';  // the seconds' comma becomes the fraction's point
      p = FormatUnsigned(p, static_cast<uint32_t>(t.millisecond), kMillisecondDigits);
      *p++ = ',';
      return p;
    case RecordTimeFormat::Iso:
      p = FormatIsoTime(t.epochNs, p);
      *p++ = ',';
      return p;
    case RecordTimeFormat::EpochNs:
      return FormatEpochNs(t.epochNs, p);
  }
  return FormatTimeStamp(t, p);
}

char* AppendText(char* p, const char* text) {
  const size_t n = std::strlen(text);
  std::memcpy(p, text, n);
  return p + n;
}

// Channel and sensor are shown 1-based with two digits, so c=0, s=4 and "_wl" give "CH01_S05_wl,".
char* AppendColumnName(char* p, int c, int s, const char* suffix) {
  p = AppendText(p, "CH");
  p = FormatUnsigned(p, static_cast<uint32_t>(c + 1), kFieldDigits);
  *p++ = '_';
  *p++ = 'S';
  p = FormatUnsigned(p, static_cast<uint32_t>(s + 1), kFieldDigits);
  p = AppendText(p, suffix);
  *p++ = ',';
  return p;
}

}  // namespace

size_t FormatRecordHeader(const RecordSample& sample, bool fixedColumns, char* out) {
  char* p = AppendText(out, "time,");
  for (int c = 0; c < kChannelCount; ++c) {
    if (sample.channelPresent[c] == 0) continue;
    p = AppendText(p, "CH");
    p = FormatUnsigned(p, static_cast<uint32_t>(c + 1), kFieldDigits);
    *p++ = ',';
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      // The same test as the row uses: with fixedColumns on, every sensor gets its two names,
      // because the row then writes "0,0," for it.
      if (sample.wavelength[SensorIndex(c, s)] == 0.0f && !fixedColumns) continue;
      p = AppendColumnName(p, c, s, "_wl");
      p = AppendColumnName(p, c, s, "_value");
    }
  }
  *p++ = '\r';
  *p++ = '\n';
  return static_cast<size_t>(p - out);
}

size_t FormatRecordRow(const RecordSample& sample, bool fixedColumns, char* out,
                       RecordTimeFormat timeFormat) {
  char* p = FormatTime(sample.time, timeFormat, out);
  for (int c = 0; c < kChannelCount; ++c) {
    if (sample.channelPresent[c] == 0) continue;
    // Unlike the header's "CH01", the row's channel number is not padded, so c=0 gives "1,".
    p = FormatUnsigned(p, static_cast<uint32_t>(c + 1));
    *p++ = ',';
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int k = SensorIndex(c, s);
      const float wavelength = sample.wavelength[k];
      // A wavelength of exactly 0 marks a sensor without a reading.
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
