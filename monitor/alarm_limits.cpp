/*
 * Reads every sensor's alarm limits out of a ConfigBatch, writes one channel's limits back, and
 * compares limits for the evaluator. ReadAlarmLimits parses each value strictly with
 * ParseAlarmNumber. A value that fails or is out of range keeps the default and adds one problem
 * sentence. The watched index is rebuilt at the end. WriteChannelAlarmLimits writes set values,
 * blanks existing keys for unset ones and leaves absent keys absent.
 */
#include "monitor/alarm_limits.h"

#include <charconv>
#include <cstdio>

#include "settings/config_keys.h"
#include "settings/value_format.h"

namespace fbg {
namespace {

// NaN never equals NaN, so without this two unset limits would look changed.
bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  // A trailing '\r' is trimmed too, so lines ending in CRLF read the same.
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
    t.remove_suffix(1);
  return t;
}

std::string DamagedValue(const ConfigBatch& batch, std::string_view section, int slot,
                         std::string_view text, const std::string& why, std::string_view outcome) {
  // The sentence is path, section, key=text, the reason, then what is used instead.
  std::string p = batch.Path() + ": [" + std::string(section) + "] " +
                  SensorKey(slot / kSensorsPerChannel, slot % kSensorsPerChannel) + "=" +
                  std::string(text) + ": " + why + "; " + std::string(outcome);
  return p;
}

}  // namespace

bool SensorLimits::operator==(const SensorLimits& o) const {
  return SameFloat(loLo, o.loLo) && SameFloat(lo, o.lo) && SameFloat(hi, o.hi) &&
         SameFloat(hiHi, o.hiHi) && hysteresis == o.hysteresis && delayMs == o.delayMs &&
         quantity == o.quantity;
}

// Only the four limits count. A slot with just a hysteresis or a delay is not watched.
void AlarmLimits::Index() {
  watchedCount = 0;
  for (int k = 0; k < kSensorSlotCount; ++k) {
    if (sensors[static_cast<std::size_t>(k)].Any()) {
      watched[static_cast<std::size_t>(watchedCount++)] = static_cast<int16_t>(k);
    }
  }
}

Result<std::optional<float>> ParseAlarmNumber(std::string_view text) {
  text = Trim(text);
  // Blank text is not an error: it means no value.
  if (text.empty()) return std::optional<float>();
  // std::from_chars accepts a leading '-' but not '+'.
  if (text.front() == '+') text.remove_prefix(1);
  double v = 0.0;
  // Parsing to double lets the float-range check below catch values such as 1e39 before they
  // narrow.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) return Fail("out of range");
  // Trailing text such as "12x" stops the parse early, so end falls short.
  if (ec != std::errc() || end != text.data() + text.size()) return Fail("not a number");
  // std::from_chars reads "nan" and "inf"; they are refused here.
  if (!std::isfinite(v)) return Fail("not a finite number");
  if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
    return Fail("out of range");
  }
  return std::optional<float>(static_cast<float>(v));
}

LoadedAlarmLimits ReadAlarmLimits(const ConfigBatch& batch) {
  LoadedAlarmLimits out;
  auto& sensors = out.limits.sensors;
  // The pointer to member lets one reader fill any of the four limits. A damaged value leaves that
  // limit NaN.
  const auto readLimit = [&](std::string_view section, float SensorLimits::*field) {
    batch.ForEachSensorText(section, [&](int slot, std::string_view text) {
      const auto parsed = ParseAlarmNumber(text);
      if (!parsed) {
        out.problems.push_back(
            DamagedValue(batch, section, slot, text, parsed.Reason(), "no limit"));
        return;
      }
      if (*parsed) sensors[static_cast<std::size_t>(slot)].*field = **parsed;
    });
  };
  readLimit(config::kAlarmLoLo, &SensorLimits::loLo);
  readLimit(config::kAlarmLo, &SensorLimits::lo);
  readLimit(config::kAlarmHi, &SensorLimits::hi);
  readLimit(config::kAlarmHiHi, &SensorLimits::hiHi);

  batch.ForEachSensorText(config::kAlarmHyst, [&](int slot, std::string_view text) {
    const auto parsed = ParseAlarmNumber(text);
    // If parsing succeeded, the number is negative; otherwise the parser's reason is used.
    if (!parsed || (*parsed && **parsed < 0.0f)) {
      out.problems.push_back(DamagedValue(batch, config::kAlarmHyst, slot, text,
                                          parsed ? "negative" : parsed.Reason(), "hysteresis 0"));
      return;
    }
    if (*parsed) sensors[static_cast<std::size_t>(slot)].hysteresis = **parsed;
  });
  batch.ForEachSensorText(config::kAlarmDelayMs, [&](int slot, std::string_view text) {
    const auto parsed = ParseAlarmNumber(text);
    constexpr float kMaxDelayMs = 86'400'000.0f;  // a day; beyond that it is a typing error
    if (!parsed || (*parsed && (**parsed < 0.0f || **parsed > kMaxDelayMs))) {
      out.problems.push_back(
          DamagedValue(batch, config::kAlarmDelayMs, slot, text,
                       parsed ? "not between 0 and 86400000 ms" : parsed.Reason(), "delay 0"));
      return;
    }
    // A fraction is cut toward zero: "250.9" gives 250.
    if (*parsed) sensors[static_cast<std::size_t>(slot)].delayMs = static_cast<int32_t>(**parsed);
  });
  batch.ForEachSensorText(config::kAlarmQty, [&](int slot, std::string_view text) {
    const auto parsed = ParseAlarmNumber(text);
    // "1.0" parses to 1 and is accepted like "1".
    if (!parsed || (*parsed && **parsed != 0.0f && **parsed != 1.0f)) {
      out.problems.push_back(DamagedValue(batch, config::kAlarmQty, slot, text,
                                          parsed ? "neither 0 nor 1" : parsed.Reason(),
                                          "the physical value is watched"));
      return;
    }
    if (*parsed && **parsed == 1.0f) {
      sensors[static_cast<std::size_t>(slot)].quantity = AlarmQuantity::Wavelength;
    }
  });
  // Index runs last so that watched matches every section read.
  out.limits.Index();
  return out;
}

Status WriteChannelAlarmLimits(ConfigBatch& batch, const AlarmLimits& limits, int channel) {
  bool ok = true;
  const auto put = [&](std::string_view section, int s, bool set, const std::string& text) {
    const std::string key = SensorKey(channel, s);
    if (set) {
      // WriteString runs before `&& ok`, so one failure does not skip the writes after it.
      ok = batch.WriteString(section, key, text) && ok;
    } else if (!batch.ReadString(section, key, "").empty()) {
      ok = batch.WriteString(section, key, "") && ok;
    }
  };
  for (int s = 0; s < kSensorsPerChannel; ++s) {
    const SensorLimits& l = limits.sensors[static_cast<std::size_t>(SensorIndex(channel, s))];
    const auto limit = [&](std::string_view section, float v) {
      put(section, s, !std::isnan(v), std::isnan(v) ? std::string() : FormatConfigFloat(v));
    };
    limit(config::kAlarmLoLo, l.loLo);
    limit(config::kAlarmLo, l.lo);
    limit(config::kAlarmHi, l.hi);
    limit(config::kAlarmHiHi, l.hiHi);
    // Hysteresis 0, delay 0 and the Value quantity are the defaults and are written as unset.
    put(config::kAlarmHyst, s, l.hysteresis != 0.0f, FormatConfigFloat(l.hysteresis));
    put(config::kAlarmDelayMs, s, l.delayMs != 0, FormatConfigInt(l.delayMs));
    put(config::kAlarmQty, s, l.quantity != AlarmQuantity::Value,
        FormatConfigInt(static_cast<long>(l.quantity)));
  }
  // Every write of the channel has been tried before this one message.
  if (!ok) return Fail(batch.Path() + ": an alarm limit could not be stored");
  return Done();
}

}  // namespace fbg
