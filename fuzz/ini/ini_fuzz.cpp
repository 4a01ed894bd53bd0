// Arbitrary bytes as config.ini. Whatever the file holds, reading it never
// crashes, every byte is written back unchanged, a value set reads back after
// a write and a re-read, setting one key changes no other answer, and the
// one-pass section read agrees with the lookup per key.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/limits.h"
#include "settings/ini_file.h"
#include "settings/value_format.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The last lines of the input serve as names and a value to probe with.
std::vector<std::string_view> LastLines(std::string_view bytes, std::size_t count) {
  std::vector<std::string_view> lines;
  while (lines.size() < count && !bytes.empty()) {
    const std::size_t nl = bytes.rfind('\n');
    const std::size_t from = nl == std::string_view::npos ? 0 : nl + 1;
    lines.push_back(bytes.substr(from));
    bytes = bytes.substr(0, nl == std::string_view::npos ? 0 : nl);
  }
  while (lines.size() < count) lines.emplace_back("k");
  return lines;
}

std::string Answer(const fbg::IniFile& f, std::string_view s, std::string_view k) {
  const auto v = f.Find(s, k);
  return v ? "=" + std::string(*v) : "missing";
}

void SectionAgreesWithLookups(const fbg::IniFile& f, std::string_view section) {
  std::vector<bool> seen(fbg::kSensorSlotCount);
  std::vector<std::string> first(fbg::kSensorSlotCount, "missing");
  f.ForEachKey(section, [&](std::string_view key, std::string_view value) {
    const auto slot = fbg::SensorSlotOfKey(key);
    if (!slot || seen[static_cast<std::size_t>(*slot)]) return;
    seen[static_cast<std::size_t>(*slot)] = true;
    first[static_cast<std::size_t>(*slot)] = "=" + std::string(value);
    (void)fbg::ConfigFloatFromText(value, 1.0f);
    (void)fbg::ConfigIntFromText(value, 1);
  });
  // Every key the pass saw, and a spread of the others (a lookup per slot
  // for all 960 would slow the search down tenfold).
  constexpr int kSpread = 31;
  for (int k = 0; k < fbg::kSensorSlotCount; ++k) {
    if (!seen[static_cast<std::size_t>(k)] && k % kSpread != 0) continue;
    Check(first[static_cast<std::size_t>(k)] ==
          Answer(f, section,
                 fbg::SensorKey(k / fbg::kSensorsPerChannel, k % fbg::kSensorsPerChannel)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fbg::IniFile f = fbg::IniFile::Parse(bytes);
  Check(f.Serialize() == bytes);

  const std::vector<std::string_view> probe = LastLines(bytes, 3);
  const std::string_view section = probe[2], key = probe[1], value = probe[0];
  const std::string other = Answer(f, "WL0", "CH1_S1");
  const std::string before = Answer(f, section, key);
  if (const auto v = f.Find(section, key)) {
    Check(v->size() <= 4 * fbg::IniFile::kMaxValueChars);
    (void)fbg::ConfigFloatFromText(*v, 1.0f);
    (void)fbg::ConfigIntFromText(*v, 1);
  }
  SectionAgreesWithLookups(f, "WL0");
  SectionAgreesWithLookups(f, section);

  if (f.Set(section, key, value)) {
    const fbg::IniFile again = fbg::IniFile::Parse(f.Serialize());
    const std::string expected = Answer(f, section, key);
    Check(Answer(again, section, key) == expected);
    const std::string_view trimmed = Trim(value);
    Check(expected == "=" + std::string(trimmed.substr(
                                0, std::min(trimmed.size(), fbg::IniFile::kMaxValueChars))) ||
          trimmed.size() > fbg::IniFile::kMaxValueChars);
    // Only the key that was set may answer differently.
    if (Answer(f, "WL0", "CH1_S1") != other) {
      Check(Trim(section).size() == 3 && fbg::SensorSlotOfKey(Trim(key)) == 0);
    }
    Check(Answer(again, "WL0", "CH1_S1") == Answer(f, "WL0", "CH1_S1"));
  } else {
    Check(Answer(f, section, key) == before);
    Check(f.Serialize() == bytes);
  }
  return 0;
}
