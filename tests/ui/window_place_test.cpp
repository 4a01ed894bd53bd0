#include "ui/main_dialog/window_place.h"

#include <gtest/gtest.h>

namespace fbg::ui {
namespace {

TEST(WindowPlace, SavedPlaceIsKeptOnTheScreenAndNeverBelowTheMinimum) {
  const QRect screen(0, 0, 1280, 680);
  const QRect secondScreen(1280, 0, 1920, 1040);
  const QSize minimum(1000, 600);
  const QSize first(1180, 860);
  const QMargins frame(4, 30, 4, 4);
  struct Row {
    QRect saved;
    QRect available;
    QRect expected;
  };
  const Row rows[] = {
      // Fits: kept exactly.
      {QRect(20, 10, 1100, 620), screen, QRect(20, 10, 1100, 620)},
      // On the second screen: kept there.
      {QRect(1400, 50, 1500, 900), secondScreen, QRect(1400, 50, 1500, 900)},
      // Larger than the screen: cut to it, frame included, at its corner.
      {QRect(0, 0, 1900, 1100), screen, QRect(0, 0, 1272, 646)},
      // Off the screen to the right and below: moved back just onto it.
      {QRect(3000, 2000, 1100, 620), screen, QRect(172, 26, 1100, 620)},
      // Left of it: moved right; smaller than the minimum: grown to it.
      {QRect(-5000, -40, 300, 200), screen, QRect(0, 0, 1000, 600)},
      // Nothing saved: the first size cut to the screen, centred.
      {QRect(), screen, QRect(46, 0, 1180, 646)},
      {QRect(), secondScreen, QRect(1646, 73, 1180, 860)},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PlaceWindow(r.saved, r.available, minimum, first, frame), r.expected)
        << r.saved.x() << "," << r.saved.y() << " " << r.saved.width() << "x" << r.saved.height();
  }
}

}  // namespace
}  // namespace fbg::ui
