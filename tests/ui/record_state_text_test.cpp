/*
 * Checks the recording state line: running or ended, rows written, missed samples, write failures,
 * and the size scaled to B, KB or MB, or, in the ended three-file case, the file count instead.
 */
#include "ui/main_dialog/record_state_text.h"

#include <gtest/gtest.h>

namespace fbg::ui {
namespace {

TEST(RecordStateText, ShowsRowsMissedFailuresAndSize) {
  struct Row {
    RecordingSummary summary;
    uint64_t bytes;
    bool running;
    const char* expected;
  };
  RecordingSummary plain;
  plain.rowsWritten = 1234;
  plain.filesOpened = 1;
  RecordingSummary shortfall = plain;
  shortfall.samplesSkipped = 5;
  // Skipped samples and missed deadlines add up in the line: 5 + 2 shows as 漏记 7.
  shortfall.missedDeadlines = 2;
  shortfall.rowsLost = 40;
  RecordingSummary followUps = plain;
  followUps.filesOpened = 3;
  const Row rows[] = {
      {RecordingSummary{}, 0, true, "记录中: 0 行, 漏记 0, 0 B"},
      {plain, 1023, true, "记录中: 1234 行, 漏记 0, 1023 B"},
      {plain, 1536, false, "记录结束: 1234 行, 漏记 0, 1.5 KB"},
      {shortfall, 5u * 1024 * 1024 + 1024 * 512, true,
       "记录中: 1234 行, 漏记 7, 写入失败 40, 5.5 MB"},
      {followUps, 1, false, "记录结束: 1234 行, 漏记 0, 3 个文件"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(RecordStateText(r.summary, r.bytes, r.running), QString::fromUtf8(r.expected));
  }
  // 3 << 40 bytes stay in GB as 3072.0, so GB is the largest unit used.
  EXPECT_EQ(ByteSizeText(uint64_t{3} << 40), "3072.0 GB");
}

}  // namespace
}  // namespace fbg::ui
