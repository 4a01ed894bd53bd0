#include "ui/main_dialog/window_place.h"

#include <algorithm>

namespace fbg::ui {

namespace {

// The start of a span of length `size` moved into [lo, lo + room): as little
// as possible, and to lo when the span is longer than the room.
int Clamp(int start, int size, int lo, int room) {
  const int last = lo + room - size;
  if (last < lo) return lo;
  return std::clamp(start, lo, last);
}

}  // namespace

QRect PlaceWindow(const QRect& saved, const QRect& available, const QSize& minimum,
                  const QSize& first, const QMargins& frame) {
  const bool haveSaved = saved.width() > 0 && saved.height() > 0;
  const QSize around(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QSize size =
      (haveSaved ? saved.size() : first).boundedTo(available.size() - around).expandedTo(minimum);
  const QSize framed = size + around;
  QPoint corner = saved.topLeft();
  if (!haveSaved) {
    QRect centred(QPoint(0, 0), framed);
    centred.moveCenter(available.center());
    corner = centred.topLeft();
  }
  return QRect(QPoint(Clamp(corner.x(), framed.width(), available.left(), available.width()),
                      Clamp(corner.y(), framed.height(), available.top(), available.height())),
               size);
}

}  // namespace fbg::ui
