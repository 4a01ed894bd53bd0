/*
 * Checks the text the wavelength export builds from a Tables and how that text is appended to a
 * file. Each case fills channel-present flags and last wavelengths, then compares the exact bytes:
 * a header of present channels, one line per sensor position, comma-ended cells and CRLF line
 * ends. The last two tests cover repeated appends and a path that cannot be opened.
 */
#include "recording/wavelength_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class WavelengthExportTest : public ::testing::Test {
 protected:
  // A channel's wavelengths are written only when its present flag is set, so both the flag and
  // the value are filled.
  void Set(int c, int s, float wavelength) {
    tables_->ChannelPresent[c] = 1;
    tables_->sensors.LastWavelength[SensorIndex(c, s)] = wavelength;
  }
  std::unique_ptr<Tables> tables_ = std::make_unique<Tables>();
  TempDir dir_;
};

TEST_F(WavelengthExportTest, ExampleTable) {
  Set(0, 0, 1550012.75f);  // truncated, not rounded
  Set(0, 1, 1551020.0f);
  Set(2, 0, 1560044.0f);
  // Only channels 0 and 2 are present, so the header names them from one (CH01, CH03). Position 0
  // has both values, and position 1 leaves CH03's cell empty. Every cell ends in a comma.
  EXPECT_EQ(WavelengthColumnsText(*tables_), "CH01,CH03,\r\n1550012,1560044,\r\n1551020,,\r\n");
}

TEST_F(WavelengthExportTest, TextForTableLayouts) {
  const struct {
    const char* what;
    void (*fill)(Tables&);
    const char* text;
  } rows[] = {
      {"no channel present", [](Tables&) {}, "\r\n"},
      {"wavelengths of an absent channel are not written",
       [](Tables& t) { t.sensors.LastWavelength[SensorIndex(1, 0)] = 1550000.0f; }, "\r\n"},
      {"a position without any wavelength gives no line",
       [](Tables& t) {
         // Only positions 2 and 29 carry a wavelength, so only they get lines, in position order.
         // The -12.5 becomes -12, so truncation goes toward zero.
         t.ChannelPresent[9] = 1;
         t.ChannelPresent[31] = 1;
         t.sensors.LastWavelength[SensorIndex(31, 29)] = 1575535.9f;
         t.sensors.LastWavelength[SensorIndex(9, 2)] = -12.5f;
       },
       "CH10,CH32,\r\n-12,,\r\n,1575535,\r\n"},
  };
  for (const auto& r : rows) {
    // A fresh Tables for each row keeps one case's fill out of the next.
    auto t = std::make_unique<Tables>();
    r.fill(*t);
    EXPECT_EQ(WavelengthColumnsText(*t), r.text) << r.what;
  }
}

TEST_F(WavelengthExportTest, EachExportAppendsAfterTheOldContent) {
  const auto path = dir_ / "export.csv";
  { std::ofstream(path, std::ios::binary) << "old\r\n"; }
  Set(0, 0, 1550012.75f);
  ASSERT_TRUE(ExportWavelengthColumns(*tables_, path.string()).ok);
  ASSERT_TRUE(ExportWavelengthColumns(*tables_, path.string()).ok);
  // Each call writes its header again after whatever the file already holds; nothing is replaced.
  EXPECT_EQ(ReadFile(path), "old\r\nCH01,\r\n1550012,\r\nCH01,\r\n1550012,\r\n");
}

TEST_F(WavelengthExportTest, UnopenableFileIsReportedAndNothingWritten) {
  // The "missing" directory is never made, so the open fails. The error must name the path, and no
  // file may appear.
  const auto path = dir_ / "missing" / "export.csv";
  const ExportResult r = ExportWavelengthColumns(*tables_, path.string());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(path.string()), std::string::npos) << r.error;
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace fbg::test
