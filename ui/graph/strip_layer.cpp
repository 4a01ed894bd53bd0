#include "ui/graph/strip_layer.h"

#include <algorithm>
#include <cstring>

#include "ui/graph/line_runs.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace fbg::ui {
namespace {

// Each pixel of n: the layer's where it holds a curve, the ground's elsewhere.
void Overlay(uint32_t* out, const uint32_t* ground, const uint32_t* layer, int n) {
  int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer + i));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ground + i));
    const __m128i empty = _mm_cmpeq_epi32(l, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_and_si128(empty, g), l));
  }
#endif
  for (; i < n; ++i) out[i] = layer[i] != 0 ? layer[i] : ground[i];
}

}  // namespace

void StripLayer::Reset(int columns, int rows) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  origin_ = 0;
  pixels_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), 0);
  clipFirst_ = 0;
  clipLast_ = -1;
}

void StripLayer::Scroll(int k) {
  if (columns_ == 0 || k <= 0) return;
  if (k >= columns_) {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    return;
  }
  origin_ = Place(k);
  ClearColumns(columns_ - k, columns_ - 1);
}

void StripLayer::ClearColumns(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, columns_ - 1);
  if (first > last) return;
  // Up to two runs of the ring in each row.
  const int a = Place(first);
  const int b = Place(last);
  for (int y = 0; y < rows_; ++y) {
    uint32_t* row = pixels_.data() + static_cast<size_t>(y) * columns_;
    if (a <= b) {
      std::memset(row + a, 0, sizeof(uint32_t) * static_cast<size_t>(b - a + 1));
    } else {
      std::memset(row + a, 0, sizeof(uint32_t) * static_cast<size_t>(columns_ - a));
      std::memset(row, 0, sizeof(uint32_t) * static_cast<size_t>(b + 1));
    }
  }
}

void StripLayer::Span(int x, int y0, int y1, uint32_t colour) {
  if (x < clipFirst_ || x > clipLast_ || x < 0 || x >= columns_) return;
  if (y0 > y1) std::swap(y0, y1);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, rows_ - 1);
  uint32_t* p = Column(x) + static_cast<size_t>(y0) * columns_;
  for (int y = y0; y <= y1; ++y, p += columns_) *p = colour;
}

void StripLayer::Line(int x0, int y0, int x1, int y1, uint32_t colour) {
  if (x1 <= x0) {
    Span(x0, y0, y1, colour);
    return;
  }
  ForEachLineRun(x0, y0, x1, y1, clipFirst_, clipLast_,
                 [&](int x, int top, int bottom) { Span(x, top, bottom, colour); });
}

void StripLayer::Compose(QImage& image, const QImage& ground, const QImage& axes, int left, int top,
                         const std::vector<int>& topPixels) const {
  if (columns_ == 0 || rows_ == 0) return;
  const qsizetype stride = image.bytesPerLine() / 4;
  uint32_t* out = reinterpret_cast<uint32_t*>(image.bits());
  const uint32_t* under = reinterpret_cast<const uint32_t*>(ground.constBits());
  const int firstRun = columns_ - origin_;
  for (int y = 0; y < rows_; ++y) {
    const size_t at = static_cast<size_t>(top + y) * stride + left;
    const uint32_t* row = pixels_.data() + static_cast<size_t>(y) * columns_;
    Overlay(out + at, under + at, row + origin_, firstRun);
    Overlay(out + at + firstRun, under + at + firstRun, row, origin_);
  }
  const uint32_t* above = reinterpret_cast<const uint32_t*>(axes.constBits());
  for (int p : topPixels) out[p] = above[p];
}

}  // namespace fbg::ui
