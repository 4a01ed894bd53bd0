// When the readings list is rewritten: at most ten times a second while
// values arrive, and always once more after the last of them.

#include "ui/list/list_pacing.h"

#include <gtest/gtest.h>

namespace fbg::ui {
namespace {

using std::chrono::milliseconds;

TEST(ListPacing, AtMostTenListPassesASecondAndTheLastValuesAlwaysShown) {
  struct Step {
    int atMs;     // refresh pass time
    bool wanted;  // the pass would update the list
    bool due;     // the list pass runs
  };
  const Step steps[] = {
      {0, false, false},    // nothing wanted yet
      {16, true, true},     // the first one runs at once
      {32, true, false},    // then at most one per 100 ms
      {48, true, false},    //
      {112, true, false},   // 96 ms after: not yet
      {116, true, true},    // 100 ms after
      {132, true, false},   // skipped: owed
      {148, false, false},  // data stopped; not due yet
      {216, false, true},   // the owed pass made up without data
      {232, false, false},  // nothing owed any more
      {900, false, false},  //
      {916, true, true},    // after a pause the next data shows at once
  };
  ListPacing pacing;
  const auto start = ListPacing::Clock::time_point{} + std::chrono::hours(1);
  for (const Step& s : steps) {
    EXPECT_EQ(pacing.Due(start + milliseconds(s.atMs), s.wanted), s.due) << "at " << s.atMs;
  }
}

TEST(ListPacing, AnOwedPassMadeUpElsewhereIsNotRunAgain) {
  ListPacing pacing;
  const auto t0 = ListPacing::Clock::time_point{} + std::chrono::hours(1);
  ASSERT_TRUE(pacing.Due(t0, true));
  ASSERT_FALSE(pacing.Due(t0 + milliseconds(16), true));
  EXPECT_TRUE(pacing.Owed());
  pacing.Ran(t0 + milliseconds(20));  // the link closed: the list written now
  EXPECT_FALSE(pacing.Owed());
  EXPECT_FALSE(pacing.Due(t0 + milliseconds(500), false));
}

}  // namespace
}  // namespace fbg::ui
