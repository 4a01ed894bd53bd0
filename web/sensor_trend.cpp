/*
 * Feeds each reading of a sensor into its two rings and writes the rings out as JSON arrays of
 * [t,wl,value] points. The fast output can be limited to points newer than a time the caller last
 * saw, so a view fetches only what it has not shown yet.
 */
#include "web/sensor_trend.h"

#include <limits>

#include "web/json_cursor.h"

namespace fbg::web {

void SensorTrend::Add(const TrendPoint& p) {
  fast_.Push(p);
  // The slow ring keeps the last reading of each second.
  if (slow_.Size() > 0 && slow_.Back().timeMs / 1000 == p.timeMs / 1000) {
    slow_.ReplaceBack(p);
  } else {
    slow_.Push(p);
  }
}

void AppendTrendPoint(std::string& out, const TrendPoint& p) {
  out += '[';
  AppendJsonInteger(out, p.timeMs);
  out += ',';
  AppendJsonFloat(out, p.wavelength);
  out += ',';
  AppendJsonFloat(out, p.value);
  out += ']';
}

void SensorTrend::AppendSlow(std::string& out) const {
  const int64_t newest = slow_.Size() > 0 ? slow_.At(slow_.Size() - 1).timeMs : 0;
  bool first = true;
  out += '[';
  for (size_t i = 0; i < slow_.Size(); ++i) {
    const TrendPoint p = slow_.At(i);
    if (p.timeMs < newest - kSlowTrendSpanMs) continue;
    if (!first) out += ',';
    first = false;
    AppendTrendPoint(out, p);
  }
  out += ']';
}

int64_t SensorTrend::AppendFast(std::string& out, int64_t afterMs) const {
  // Both limits apply: a point is written only when it is newer than afterMs and within 60 s of
  // the newest fast point. Passing the minimum int64 as afterMs writes the whole span.
  const int64_t from = NewestMs() - kFastTrendSpanMs;
  bool first = true;
  int64_t newest = afterMs;
  out += '[';
  for (size_t i = 0; i < fast_.Size(); ++i) {
    const TrendPoint p = fast_.At(i);
    if (p.timeMs <= afterMs || p.timeMs < from) continue;
    if (!first) out += ',';
    first = false;
    AppendTrendPoint(out, p);
    newest = p.timeMs;
  }
  out += ']';
  return newest;
}

int64_t SensorTrend::NewestMs() const {
  return fast_.Size() > 0 ? fast_.At(fast_.Size() - 1).timeMs : std::numeric_limits<int64_t>::min();
}

}  // namespace fbg::web
