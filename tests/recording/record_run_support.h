#pragma once
// What the end-to-end tests of fbg-record share: the programs' paths, files
// read whole, CR LF rows, and the summary lines as numbers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "apps/record/record_options.h"

namespace fbg::test {

// The parser's outcome, a refusal (its reason in error) as Error.
enum class Parsed { Run, Help, Version, Error };

// fbg-record's option parser on args, as if given after the program's name.
inline Parsed ParseRecordArgs(std::vector<const char*> args, record::RecordOptions& o,
                              std::string& error) {
  args.insert(args.begin(), "fbg-record");
  const Result<record::ParseStatus> parsed =
      record::ParseRecordOptions(static_cast<int>(args.size()), args.data(), o);
  if (!parsed) {
    error = parsed.Reason();
    return Parsed::Error;
  }
  return *parsed == record::ParseStatus::Run    ? Parsed::Run
         : *parsed == record::ParseStatus::Help ? Parsed::Help
                                                : Parsed::Version;
}

constexpr const char* kRecordPath = FBG_RECORD_PATH;
constexpr const char* kSimPath = FBG_SIM_PATH;

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

inline std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::stringstream ss(s);
  for (std::string p; std::getline(ss, p, sep);) parts.push_back(p);
  return parts;
}

inline std::map<std::string, unsigned long long> SummaryOf(const std::string& output) {
  std::map<std::string, unsigned long long> m;
  for (const std::string& l : Split(output, '\n')) {
    const size_t colon = l.find(": ");
    if (colon == std::string::npos) continue;
    const std::string number = l.substr(colon + 2);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    m[l.substr(0, colon)] = std::stoull(number);
  }
  return m;
}

}  // namespace fbg::test
