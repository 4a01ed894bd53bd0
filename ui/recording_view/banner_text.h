#pragma once
// What the banner over a shown recording says, in one line: the run's first
// file (and how many files the run has), its time span in local time, its
// rows, the lines skipped (only when there are any), whether the times are
// approximate and whether the reading was cancelled.
//
// Threads: window thread (the texts go through the window's catalogue).

#include <QString>
#include <cstdint>

namespace fbg::ui {

struct BannerFacts {
  QString firstFile;  // file name, without its folder
  int files = 1;
  int64_t firstNs = 0;  // ns since 1970
  int64_t lastNs = 0;
  int64_t rows = 0;
  int64_t skipped = 0;  // damaged + truncated + without fixed columns
  bool approximate = false;
  bool cancelled = false;
};

QString BannerText(const BannerFacts& facts);

// "YYYY-MM-DD hh:mm:ss", local.
QString LocalTimeText(int64_t epochNs);

}  // namespace fbg::ui
