#pragma once
// Recording files for the review tests, and waiting for a reading to end.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "review/recording_reader.h"
#include "tests/review/review_rows.h"

namespace fbg::test {

struct FileForm {
  RecordTimeFormat format = RecordTimeFormat::Seconds;
  bool header = false;
  bool crlf = true;
};

// Writes samples as rows in form to path; returns the samples' expected
// series, row by row.
inline std::vector<std::vector<float>> WriteRows(
    const std::string& path, const std::vector<std::unique_ptr<RecordSample>>& samples,
    const FileForm& form, std::ios::openmode mode = std::ios::binary) {
  std::ofstream out(path, mode);
  std::vector<std::vector<float>> expected;
  if (form.header && !samples.empty()) out << HeaderText(*samples.front());
  for (const auto& s : samples) {
    out << RowText(*s, form.format, true, form.crlf);
    expected.push_back(ExpectedSeries(*s));
  }
  return expected;
}

// count samples from startNs, one every stepNs, channels present.
inline std::vector<std::unique_ptr<RecordSample>> Samples(int64_t count, int64_t startNs,
                                                          int64_t stepNs,
                                                          const std::vector<int>& channels,
                                                          int64_t firstRow = 0) {
  std::vector<std::unique_ptr<RecordSample>> samples;
  for (int64_t r = 0; r < count; ++r) {
    samples.push_back(MakeSample(startNs + r * stepNs, channels, firstRow + r));
  }
  return samples;
}

inline void WaitUntilRead(const review::RecordingReader& reader) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!reader.Finished() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(reader.Finished());
}

}  // namespace fbg::test
