/*
 * Checks the files a run leaves behind against what the simulator sent: the CSV recording row by
 * row, the single change log holding one jump, and the [parameter] section of config.ini saved at
 * the close. Each check reads the text with small local helpers for CR LF lines, comma cells and
 * local time stamps. Wavelengths are compared with the SentWavelengths decoded from the capture.
 * Every mismatch goes into Failures instead of stopping, and a check returns early only where the
 * rest could not be read. Time stamps must fall within the RunInterval, one second either side,
 * and each check ends by printing a one-line summary.
 */
#include "tests/e2e/output_checks.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tests/e2e/work_dir.h"

namespace fbg::e2e {

namespace {

// "#时间,通道号,传感器号,波长" as GBK bytes: written out here rather than taken
// from the monitor, so that a wrong constant there cannot pass.
constexpr char kChangeLogHeader[] =
    "#\xCA\xB1\xBC\xE4,\xCD\xA8\xB5\xC0\xBA\xC5,\xB4\xAB\xB8\xD0\xC6\xF7\xBA\xC5,\xB2\xA8\xB3\xA4";

// Time stamps are written to the second and read back in whole seconds: one
// second either side of the run covers the rounding of both ends.
constexpr std::time_t kClockSlackS = 1;

// Formats one double into a 64-byte buffer; snprintf cuts off anything longer.
std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Lines of a text whose every line must end with CR LF.
std::vector<std::string> CrLfLines(const std::string& text, const std::string& kind,
                                   Failures& failures) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each line ends at a CR LF. For "a\r\nb" the result is {"a"} plus a fault for the trailing "b",
  // and an empty text gives no lines and no fault.
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    std::string line = text.substr(start, end - start);
    // A CR or LF left inside a cut line is a bare line ending; it is reported, and the line is
    // still kept.
    failures.Expect(line.find_first_of("\r\n") == std::string::npos, kind,
                    "line " + std::to_string(lines.size() + 1) + " holds a lone CR or LF");
    lines.push_back(std::move(line));
    start = end + 2;
  }
  failures.Expect(start == text.size(), kind,
                  "text after the last CR LF: \"" + text.substr(start, 40) + "\"");
  return lines;
}

// Every cell, the empty ones too (a row ends with a comma, so its last cell is empty).
std::vector<std::string> Cells(const std::string& line, char sep = ',') {
  std::vector<std::string> cells;
  size_t start = 0;
  // Splits at every separator, so "a,,b," gives a, empty, b, empty, and an empty line gives one
  // empty cell.
  for (size_t at = line.find(sep); at != std::string::npos; at = line.find(sep, start)) {
    cells.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  cells.push_back(line.substr(start));
  return cells;
}

// Reads "Y-M-D h:m:s" (zero padding optional); with padded, only the exact
// shape "YYYY-MM-DD hh:mm:ss" is accepted.
std::optional<std::time_t> ParseLocalTime(const std::string& text, bool padded) {
  int f[6];
  int consumed = 0;
  // %n records how many characters were read, so any text after the seconds rejects the whole
  // string.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%n", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                  &consumed) != 6 ||
      static_cast<size_t>(consumed) != text.size()) {
    return std::nullopt;
  }
  if (padded) {
    // Each 9 stands for one digit and every other character must match as it is, so a field
    // written 7 instead of 07 fails.
    const char* shape = "9999-99-99 99:99:99";
    if (text.size() != std::char_traits<char>::length(shape)) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
      const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
      if (shape[i] == '9' ? !digit : text[i] != shape[i]) return std::nullopt;
    }
  } else {
    // The log writes plain numbers ("9:7:2", never "09:07:02"): no number
    // but a lone 0 starts with 0.
    size_t start = 0;
    // Walks the runs of digits; the pass at i == size closes the last run.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) continue;
      // A run of two or more digits that starts with 0, such as 09, is rejected, while a lone 0
      // passes.
      if (i - start > 1 && text[start] == '0') return std::nullopt;
      start = i + 1;
    }
  }
  std::tm tm{};
  tm.tm_year = f[0] - 1900;
  tm.tm_mon = f[1] - 1;
  tm.tm_mday = f[2];
  tm.tm_hour = f[3];
  tm.tm_min = f[4];
  tm.tm_sec = f[5];
  // A negative tm_isdst lets mktime decide daylight saving for the local zone.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

bool Within(std::time_t t, const RunInterval& when) {
  // Both ends are inclusive, and each is widened by kClockSlackS.
  return t >= when.first - kClockSlackS && t <= when.last + kClockSlackS;
}

}  // namespace

void CheckRecording(const std::filesystem::path& csv, const SentWavelengths& sent,
                    const RecordingExpectation& expect, const RunInterval& when,
                    Failures& failures) {
  const std::string kind = "recording " + csv.filename().string();
  const std::string text = ReadWholeFile(csv);
  // An empty read is one fault, and nothing else in the file is checked.
  if (!failures.Expect(!text.empty(), kind, "missing or empty")) return;
  const std::vector<std::string> rows = CrLfLines(text, kind, failures);

  // The sampler keeps its period from one sample to the next, so rows come at
  // the rate while data arrive: one at the tick, one per period after it. A
  // loaded machine may take fewer, never more than the time allows (a row of
  // slack for the sample in flight at the untick, one for clock granularity).
  const double due = expect.recordingS * expect.rateHz;
  // For 2 s at 10 Hz, due is 20, so anything from 10 to 23 rows passes.
  const double most = due + 3;
  const double fewest = due / 2;
  failures.Expect(rows.size() >= fewest && rows.size() <= most, kind,
                  std::to_string(rows.size()) + " rows for " + Printf("%.2f", expect.recordingS) +
                      " s at " + Printf("%g", expect.rateHz) + " Hz (expected " +
                      Printf("%.0f", fewest) + ".." + Printf("%.0f", most) + ")");

  // Per channel: its number, then a wavelength cell and a value cell for each sensor; the row adds
  // a leading time stamp and a trailing empty cell.
  const size_t cellsPerChannel = 1 + 2 * kSensorsPerChannel;
  const size_t cellsPerRow =
      1 + expect.channels * cellsPerChannel + 1;  // + empty after the last comma
  size_t wavelengthsChecked = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string& row = rows[r];
    const std::string where = "row " + std::to_string(r + 1) + " \"" + row.substr(0, 60) + "...\"";
    const std::vector<std::string> cells = Cells(row);
    // Cells always returns at least one cell, so the time stamp can be read before the column
    // count is checked.
    const auto stamp = ParseLocalTime(cells[0], true);
    failures.Expect(stamp.has_value(), kind + " time stamp", where);
    if (stamp)
      failures.Expect(Within(*stamp, when), kind + " time stamp", where + " outside the run");
    if (!failures.Expect(cells.size() == cellsPerRow, kind + " columns",
                         where + ": " + std::to_string(cells.size()) + " cells, expected " +
                             std::to_string(cellsPerRow))) {
      // A row of the wrong width skips its cell checks, which index by fixed offsets.
      continue;
    }
    failures.Expect(cells.back().empty(), kind + " row end", where + " does not end with a comma");
    for (int c = 0; c < expect.channels; ++c) {
      const size_t base = 1 + c * cellsPerChannel;
      // Channel numbers in the recording are 1-based.
      failures.Expect(cells[base] == std::to_string(c + 1), kind + " channel number",
                      where + ": cell " + std::to_string(base) + " is \"" + cells[base] + "\"");
      for (int s = 0; s < kSensorsPerChannel; ++s) {
        const std::string& w = cells[base + 1 + 2 * s];
        const std::string& v = cells[base + 2 + 2 * s];
        const std::string sensor =
            where + ", channel " + std::to_string(c + 1) + " sensor " + std::to_string(s + 1);
        // Sensors past sensorsPerChannel are unused and must hold the 0,0 placeholder.
        if (s >= expect.sensorsPerChannel) {
          failures.Expect(w == "0" && v == "0", kind + " empty sensor",
                          sensor + ": \"" + w + "," + v + "\", expected the placeholder 0,0");
          continue;
        }
        // A cell that does not parse gives 0, which then fails the format check unless its text
        // was exactly 0.0000.
        const float wavelength = std::strtof(w.c_str(), nullptr);
        failures.Expect(w == Printf("%.4f", wavelength), kind + " wavelength format",
                        sensor + ": \"" + w + "\"");
        // The parsed value must equal a sent float exactly, so the four decimals written must read
        // back as the very same float.
        failures.Expect(sent.Holds(SensorIndex(c, s), wavelength), kind + " wavelength",
                        sensor + ": " + w + " pm was never sent for this sensor");
        // No coefficients are configured, so every physical value is 0.
        failures.Expect(v == "0.000000" || v == "-0.000000", kind + " value",
                        sensor + ": \"" + v + "\", expected 0.000000");
        ++wavelengthsChecked;
      }
    }
  }
  // The summary goes to stdout whether or not faults were found.
  std::printf("checked %s: %zu rows (%.1f due), %zu wavelengths against the values sent\n",
              csv.filename().c_str(), rows.size(), due, wavelengthsChecked);
}

void CheckChangeLog(const std::filesystem::path& folder, const SentWavelengths& sent,
                    const JumpExpectation& expect, const RunInterval& when, Failures& failures) {
  const std::string kind = "change log";
  std::vector<std::filesystem::path> logs;
  // directory_iterator throws if the folder cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("CHANGLOG") && name.ends_with(".log")) logs.push_back(entry.path());
  }
  // Exactly one log must exist; finding none or several stops the check.
  if (!failures.Expect(logs.size() == 1, kind,
                       std::to_string(logs.size()) + " CHANGLOG*.log files, expected 1")) {
    return;
  }
  const std::string name = logs[0].filename().string();
  // The digits sit between the 8-character CHANGLOG prefix and the 4-character .log suffix.
  const std::string digits = name.substr(8, name.size() - 8 - 4);
  std::tm first{};
  localtime_r(&when.first, &first);
  // They must be non-empty, all digits, and begin with the local year in which the run started.
  failures.Expect(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
                      digits.starts_with(std::to_string(first.tm_year + 1900)),
                  kind + " name", name);

  // The jump as the core sees the capture: the one step above the threshold.
  const std::vector<float>& seq = sent.Of(SensorIndex(expect.channel, expect.sensor));
  std::vector<size_t> jumps;
  // Consecutive samples are compared, and k is the index of the sample after the step.
  for (size_t k = 1; k < seq.size(); ++k) {
    const float step = seq[k] - seq[k - 1];
    if (std::fabs(step) > static_cast<float>(expect.thresholdPm)) jumps.push_back(k);
  }
  // The capture itself must hold exactly one jump with two samples before it, because the log
  // shows those two as well; otherwise the log cannot be judged.
  if (!failures.Expect(jumps.size() == 1 && jumps[0] >= 2, "simulator capture",
                       std::to_string(jumps.size()) + " steps above the threshold in " +
                           std::to_string(seq.size()) + " samples of the jumping sensor")) {
    return;
  }
  const size_t k = jumps[0];

  const std::vector<std::string> lines = CrLfLines(ReadWholeFile(logs[0]), kind, failures);
  // Header, three rows (two before the jump, the jump), the empty line.
  const std::vector<std::string> values = {Printf("%f", seq[k - 2]), Printf("%f", seq[k - 1]),
                                           Printf("%f", seq[k])};
  // The fifth line is empty only when the log ends with two CR LF in a row.
  if (!failures.Expect(lines.size() == 5, kind,
                       name + " has " + std::to_string(lines.size()) +
                           " lines, expected the header, 3 rows of one jump and an empty line")) {
    // On a wrong count the whole log is printed to stderr, so the CI output shows what was
    // written.
    for (const std::string& l : lines) std::fprintf(stderr, "  | %s\n", l.c_str());
    return;
  }
  failures.Expect(lines[0] == kChangeLogHeader, kind + " header", "\"" + lines[0] + "\"");
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& row = lines[1 + i];
    const std::vector<std::string> cells = Cells(row);
    if (!failures.Expect(cells.size() == 4, kind + " row", "\"" + row + "\"")) continue;
    // Change log times are unpadded, unlike those of the recording.
    const auto stamp = ParseLocalTime(cells[0], false);
    failures.Expect(stamp && Within(*stamp, when), kind + " row time", "\"" + row + "\"");
    // The log writes channel and sensor 0-based, as the expectation holds them.
    failures.Expect(
        cells[1] == std::to_string(expect.channel) && cells[2] == std::to_string(expect.sensor),
        kind + " row sensor",
        "\"" + row + "\", expected channel " + std::to_string(expect.channel) + " sensor " +
            std::to_string(expect.sensor) + " (0-based)");
    // Wavelengths are compared as "%f" text, that is, with six decimals.
    failures.Expect(cells[3] == values[i], kind + " row wavelength",
                    "\"" + row + "\", expected " + values[i]);
  }
  failures.Expect(lines[4].empty(), kind, "no empty line after the event");
  std::printf(
      "checked %s: header, jump of channel %d sensor %d (0-based) %s -> %s -> %s, empty line\n",
      name.c_str(), expect.channel, expect.sensor, values[0].c_str(), values[1].c_str(),
      values[2].c_str());
}

void CheckSavedSettings(const std::filesystem::path& ini,
                        const std::map<std::string, std::string>& required,
                        const std::map<std::string, std::string>& optional, Failures& failures) {
  const std::string kind = "config.ini";
  const std::string text = ReadWholeFile(ini);
  if (!failures.Expect(!text.empty(), kind, "missing or empty after the close")) return;

  // Every value seen for a key is kept, so a duplicated key can be reported.
  std::map<std::string, std::vector<std::string>> found;  // key -> values in "parameter"
  bool inParameter = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Lines end at LF and a trailing CR is dropped, so both kinds of line ending parse.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) {
      // A section header without a ] takes the rest of the line, since find then returns npos.
      std::string section = line.substr(1, line.find(']') - 1);
      // Section names are lowercased, so [Parameter] counts too.
      for (char& ch : section) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      inParameter = section == "parameter";
      continue;
    }
    const size_t eq = line.find('=');
    // Lines before any section, in other sections or without = are skipped; keys and values are
    // kept untrimmed.
    if (inParameter && eq != std::string::npos) {
      found[line.substr(0, eq)].push_back(line.substr(eq + 1));
    }
  }
  auto check = [&](const std::string& key, const std::string& value,
                   const std::vector<std::string>& values) {
    // A key must appear exactly once, and an empty expected value accepts any value.
    failures.Expect(values.size() == 1, kind,
                    "key " + key + " appears " + std::to_string(values.size()) + " times");
    // values is never empty, because a key enters found only through push_back.
    failures.Expect(value.empty() || values[0] == value, kind,
                    key + "=" + values[0] + ", expected " + value);
  };
  for (const auto& [key, value] : required) {
    const auto it = found.find(key);
    if (!failures.Expect(it != found.end(), kind, "key " + key + " missing in [parameter]"))
      continue;
    check(key, value, it->second);
  }
  std::string optionalSeen;
  std::string others;
  for (const auto& [key, values] : found) {
    // Required keys were checked above; optional keys are checked and listed, and any other key is
    // only listed.
    if (required.count(key) != 0) continue;
    if (const auto it = optional.find(key); it != optional.end()) {
      check(key, it->second, values);
      optionalSeen += " " + key + "=" + values[0];
    } else {
      others += " " + key + "=" + values[0];
    }
  }
  std::printf("checked config.ini: [parameter] holds the %zu keys saved at the close%s%s%s%s\n",
              required.size(),
              optionalSeen.empty() ? "" : "; also, as operated:", optionalSeen.c_str(),
              others.empty() ? "" : "; not checked:", others.c_str());
}

}  // namespace fbg::e2e
