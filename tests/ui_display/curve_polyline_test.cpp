/*
 * Checks how CurvePolyline turns pixel points into a polyline. Begin sets the pen, Add feeds
 * points with a flag that marks a move, and Finish returns the points. With reduction on, each
 * column keeps its first, extreme and last points, and straight runs in one direction merge.
 * Without it, only repeated points are dropped.
 */
#include "ui/graph/curve_polyline.h"

#include <gtest/gtest.h>

namespace fbg::ui {
namespace {

std::vector<QPoint> Poly(std::initializer_list<QPoint> pts) { return std::vector<QPoint>(pts); }

TEST(CurvePolyline, ReducesAColumnToFirstExtremesAndLast) {
  CurvePolyline poly(true);
  poly.Begin(QPoint(0, 0));
  poly.Add(30, 100, true);
  for (int y : {90, 120, 80, 110, 105}) poly.Add(30, y, false);
  poly.Add(31, 50, false);
  // Column 30 gets 100, 90, 120, 80, 110 and 105, and keeps 100 first, 80 and 120 as extremes, and
  // 105 last. The pen ends at the last point added.
  EXPECT_EQ(poly.Finish(), Poly({{30, 100}, {30, 80}, {30, 120}, {30, 105}, {31, 50}}));
  EXPECT_EQ(poly.PenPosition(), QPoint(31, 50));
}

TEST(CurvePolyline, JoinsAxisParallelRunsOnlyInTheSameDirection) {
  CurvePolyline poly(true);
  poly.Begin(QPoint(0, 0));
  poly.Add(30, 50, true);
  poly.Add(31, 50, false);
  poly.Add(32, 50, false);  // flat: one segment
  poly.Add(33, 52, false);
  poly.Add(34, 54, false);  // slanted: kept point by point
  poly.Add(34, 58, false);
  poly.Add(34, 56, false);  // vertical turn: kept
  EXPECT_EQ(poly.Finish(), Poly({{30, 50}, {32, 50}, {33, 52}, {34, 54}, {34, 58}, {34, 56}}));
}

TEST(CurvePolyline, FirstPointJoinsThePenUnlessItIsAMove) {
  CurvePolyline poly(true);
  poly.Begin(QPoint(400, 7));
  poly.Add(35, 60, false);  // sample 0 was skipped: joined to where the pen stood
  EXPECT_EQ(poly.Finish(), Poly({{400, 7}, {35, 60}}));

  // After Begin the polyline is empty, and a move starts it at its own point instead of the pen.
  poly.Begin(QPoint(400, 7));
  EXPECT_TRUE(poly.Empty());
  poly.Add(30, 60, true);
  EXPECT_FALSE(poly.Empty());
  EXPECT_EQ(poly.Finish(), Poly({{30, 60}}));
}

TEST(CurvePolyline, UnreducedKeepsEveryPointButRepeats) {
  CurvePolyline poly(false);
  poly.Begin(QPoint(0, 0));
  poly.Add(30, 5, true);
  poly.Add(30, 5, false);
  poly.Add(30, 9, false);
  poly.Add(30, 7, false);
  poly.Add(30, 7, false);
  // The duplicate (30,5) and (30,7) each collapse to one point, while the turn at (30,9) stays.
  EXPECT_EQ(poly.Finish(), Poly({{30, 5}, {30, 9}, {30, 7}}));
}

}  // namespace
}  // namespace fbg::ui
