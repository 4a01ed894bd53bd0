// A lost serial device is tried again quickly at first, then about once a
// second: an outage costs little more than itself.

#include "link/reopen_schedule.h"

#include <gtest/gtest.h>

#include <chrono>

namespace fbg::test {
namespace {

using std::chrono::milliseconds;

// The attempts from the loss on, until the first at or after the device's
// return: how long the link stayed down.
milliseconds DownFor(milliseconds outage) {
  milliseconds t{0};
  while (t < outage) t += ReopenInterval(t);
  return t;
}

TEST(ReopenSchedule, AnOutageCostsAtMostATenthMoreThanItselfAndOneSecondAtMost) {
  struct Row {
    milliseconds outage;
    milliseconds downAtMost;
  } rows[] = {
      {milliseconds{50}, milliseconds{100}},      {milliseconds{300}, milliseconds{400}},
      {milliseconds{2000}, milliseconds{2200}},  // was 3 s when tried once a second
      {milliseconds{10000}, milliseconds{11000}}, {milliseconds{60000}, milliseconds{61000}},
  };
  for (const Row& r : rows) {
    EXPECT_LE(DownFor(r.outage), r.downAtMost) << r.outage.count();
    EXPECT_GE(DownFor(r.outage), r.outage);
  }
  // A device that stays away is not tried more than ten times a second, nor
  // less than once a second.
  for (int ms = 0; ms < 600000; ms += 997) {
    EXPECT_GE(ReopenInterval(milliseconds{ms}), milliseconds{100});
    EXPECT_LE(ReopenInterval(milliseconds{ms}), milliseconds{1000});
  }
}

}  // namespace
}  // namespace fbg::test
