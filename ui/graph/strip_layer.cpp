/*
 * Keeps a byte-per-pixel curve layer whose columns form a ring read through origin_, and paints it
 * over a run-length copy of the ground picture. Scroll moves the origin and empties the columns
 * that enter; Span and Line write palette indexes only inside the columns set by SetClip. Compose
 * takes the ground's runs from TakeGround, walks each row's runs in picture order, and lets
 * PaintRun write only pixels that differ from what the last Compose left. The rows it wrote are
 * kept in written_, and that state holds only while the image's cacheKey and the ground key stay
 * the same.
 */
#include "ui/graph/strip_layer.h"

#include <algorithm>
#include <cstring>

#include "ui/graph/line_runs.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace fbg::ui {

// Negative sizes become 0; the clip starts empty (first 0, last -1), so Span draws nothing until
// SetClip widens it.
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
  // A shift of the whole width or more keeps nothing, so every pixel is emptied and the origin
  // stays where it is.
  if (k >= columns_) {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    return;
  }
  // The new column 0 is the old column k: with 10 columns, origin 0 and k 3, origin_ becomes 3,
  // and picture columns 7..9 now map to places 0..2, which held the old columns 0..2 and are
  // emptied next.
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
    uint8_t* row = pixels_.data() + static_cast<size_t>(y) * columns_;
    // When the range wraps past the ring's end, a > b: with 10 columns and origin 3, columns 5..8
    // map to places 8..1, so each row clears places 8..9 and then 0..1.
    if (a <= b) {
      std::memset(row + a, 0, static_cast<size_t>(b - a + 1));
    } else {
      std::memset(row + a, 0, static_cast<size_t>(columns_ - a));
      std::memset(row, 0, static_cast<size_t>(b + 1));
    }
  }
}

uint8_t StripLayer::IndexOf(uint32_t colour) {
  // Repeated draws in one colour hit this one-entry cache; a lastIndex_ of 0 means it holds
  // nothing yet.
  if (colour == lastColour_ && lastIndex_ != 0) return lastIndex_;
  // The search starts at 1, because index 0 is the empty pixel.
  int i = 1;
  while (i < paletteUsed_ && palette_[i] != colour) ++i;
  if (i == paletteUsed_) {
    if (paletteUsed_ < kPaletteSize) {
      palette_[paletteUsed_++] = colour;
    } else {
      // With all 256 entries used, an unknown colour gets index 255 and is shown in that entry's
      // colour.
      i = kPaletteSize - 1;
    }
  }
  lastColour_ = colour;
  lastIndex_ = static_cast<uint8_t>(i);
  return lastIndex_;
}

void StripLayer::Span(int x, int y0, int y1, uint32_t colour) {
  // Columns outside the clip or the layer are dropped whole; rows are clamped below, so a span
  // lying fully above or below the layer draws nothing.
  if (x < clipFirst_ || x > clipLast_ || x < 0 || x >= columns_) return;
  if (y0 > y1) std::swap(y0, y1);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, rows_ - 1);
  if (y0 > y1) return;
  const uint8_t index = IndexOf(colour);
  // Column(x) points at the ring place in row 0; each further row lies columns_ bytes on.
  uint8_t* p = Column(x) + static_cast<size_t>(y0) * columns_;
  for (int y = y0; y <= y1; ++y, p += columns_) *p = index;
}

void StripLayer::Line(int x0, int y0, int x1, int y1, uint32_t colour) {
  // With no horizontal extent (or x1 < x0), the line becomes one span in column x0 over rows
  // y0..y1.
  if (x1 <= x0) {
    Span(x0, y0, y1, colour);
    return;
  }
  ForEachLineRun(x0, y0, x1, y1, clipFirst_, clipLast_,
                 [&](int x, int top, int bottom) { Span(x, top, bottom, colour); });
}

void StripLayer::TakeGround(const QImage& ground, int left, int top) const {
  // The key holds the ground's cacheKey, the offset and the layer's size, so the runs are rebuilt
  // only when one of these changes.
  const GroundKey key{ground.cacheKey(), left, top, columns_, rows_};
  if (groundValid_ && key == groundKey_) return;
  groundRuns_.clear();
  // rows_ + 1 entries: the last one, set after the loop, closes the final row.
  groundRowStart_.assign(static_cast<size_t>(rows_) + 1, 0);
  // Stride counted in 32-bit pixels, as the rows are read as uint32_t.
  const qsizetype stride = ground.bytesPerLine() / 4;
  const auto* under = reinterpret_cast<const uint32_t*>(ground.constBits());
  for (int y = 0; y < rows_; ++y) {
    groundRowStart_[static_cast<size_t>(y)] = static_cast<int>(groundRuns_.size());
    const uint32_t* row = under + static_cast<size_t>(top + y) * stride + left;
    int x = 0;
    while (x < columns_) {
      const uint32_t colour = row[x];
      // A row of white, white, grey, white gives runs with ends 2, 3 and 4.
      int end = x + 1;
      while (end < columns_ && row[end] == colour) ++end;
      groundRuns_.push_back(GroundRun{end, colour});
      x = end;
    }
  }
  groundRowStart_[static_cast<size_t>(rows_)] = static_cast<int>(groundRuns_.size());
  groundKey_ = key;
  groundValid_ = true;
}

bool StripLayer::PaintRun(uint32_t* out, const uint8_t* layer, uint8_t* shown, int n,
                          uint32_t ground, bool known) const {
  int i = 0;
  bool wrote = false;
#if defined(__SSE2__) || defined(_M_X64)
  // Most of the plot holds no curve: sixteen empty pixels take the ground's
  // colour in four stores. Where curves cross, sixteen pixels mostly hold
  // one curve and the ground: each takes one of the two colours by a mask,
  // again in four stores. Only pixels of several curves are looked up one
  // by one.
  const __m128i zero = _mm_setzero_si128();
  const __m128i bare = _mm_set1_epi32(static_cast<int>(ground));
  // Blocks of sixteen pixels; the loop below handles the rest, and the whole run where SSE2 is not
  // built in.
  for (; i + 16 <= n; i += 16) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer + i));
    auto* before = reinterpret_cast<__m128i*>(shown + i);
    // Sixteen pixels as the picture shows them already (mostly ground, or a
    // level curve that scrolled along itself) are left alone.
    if (known && _mm_movemask_epi8(_mm_cmpeq_epi8(l, _mm_loadu_si128(before))) == 0xFFFF) continue;
    // shown is brought up to date before the output, so the next Compose compares against what is
    // now written.
    _mm_storeu_si128(before, l);
    wrote = true;
    const __m128i empty = _mm_cmpeq_epi8(l, zero);
    const int emptyBits = _mm_movemask_epi8(empty);
    auto* o = reinterpret_cast<__m128i*>(out + i);
    if (emptyBits == 0xFFFF) {
      _mm_storeu_si128(o, bare);
      _mm_storeu_si128(o + 1, bare);
      _mm_storeu_si128(o + 2, bare);
      _mm_storeu_si128(o + 3, bare);
      continue;
    }
    // ~emptyBits has a bit for each non-empty byte; its lowest set bit gives the first curve
    // pixel, whose index is taken as the block's one curve.
    const uint8_t curve = layer[i + __builtin_ctz(static_cast<unsigned>(~emptyBits))];
    const __m128i isCurve = _mm_cmpeq_epi8(l, _mm_set1_epi8(static_cast<char>(curve)));
    // A byte that is neither empty nor that index means several curves, so the block is done pixel
    // by pixel.
    if (_mm_movemask_epi8(_mm_or_si128(isCurve, empty)) != 0xFFFF) {
      for (int k = i; k < i + 16; ++k) out[k] = layer[k] != 0 ? palette_[layer[k]] : ground;
      continue;
    }
    // The byte mask of empty pixels widened to one mask per pixel.
    const __m128i colour = _mm_set1_epi32(static_cast<int>(palette_[curve]));
    const __m128i low = _mm_unpacklo_epi8(empty, empty);
    const __m128i high = _mm_unpackhi_epi8(empty, empty);
    const __m128i masks[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                              _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
    // Each store takes the ground where a pixel's mask is set and the curve's colour elsewhere,
    // four pixels at a time.
    for (int q = 0; q < 4; ++q) {
      _mm_storeu_si128(
          o + q, _mm_or_si128(_mm_and_si128(masks[q], bare), _mm_andnot_si128(masks[q], colour)));
    }
  }
#endif
  for (; i < n; ++i) {
    // When the picture is not known to be untouched, every pixel is written.
    if (known && shown[i] == layer[i]) continue;
    shown[i] = layer[i];
    wrote = true;
    out[i] = layer[i] != 0 ? palette_[layer[i]] : ground;
  }
  return wrote;
}

namespace {

// Whether n bytes are all 0.
bool Bare(const uint8_t* p, int n) {
  int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
  __m128i any = _mm_setzero_si128();
  // OR-ing every block leaves a zero vector only if all of their bytes are zero; the tail loop
  // checks what is left.
  for (; i + 16 <= n; i += 16)
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) return false;
#endif
  for (; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

}  // namespace

void StripLayer::Compose(QImage& image, const QImage& ground, const QImage& axes, int left, int top,
                         const std::vector<int>& topPixels) const {
  // Cleared first, so an empty layer reports no written rows.
  written_.clear();
  if (columns_ == 0 || rows_ == 0) return;
  TakeGround(ground, left, top);
  // Rows the last Compose left as bare ground stay so while the picture is
  // untouched since and the ground the same.
  const bool untouched = composedValid_ && image.cacheKey() == composedImage_ &&
                         composedGround_ == groundKey_ &&
                         composedBare_.size() == static_cast<size_t>(rows_);
  if (!untouched) {
    // With the picture not known, no row counts as bare before, shown is zeroed, and PaintRun
    // writes every pixel, as known is false.
    composedBare_.assign(static_cast<size_t>(rows_), 0);
    composedLayer_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(columns_), 0);
  }
  const qsizetype stride = image.bytesPerLine() / 4;
  uint32_t* out = reinterpret_cast<uint32_t*>(image.bits());
  // Picture column j shows the ring's place origin_ + j up to firstRun, then
  // place j - firstRun.
  const int firstRun = columns_ - origin_;
  for (int y = 0; y < rows_; ++y) {
    const uint8_t* row = pixels_.data() + static_cast<size_t>(y) * columns_;
    const bool bare = Bare(row, columns_);
    uint8_t& wasBare = composedBare_[static_cast<size_t>(y)];
    // A row that is bare now and was left bare by the last Compose already shows only ground.
    if (bare && wasBare != 0) continue;
    wasBare = bare ? 1 : 0;
    uint32_t* o = out + static_cast<size_t>(top + y) * stride + left;
    uint8_t* shown = composedLayer_.data() + static_cast<size_t>(y) * columns_;
    bool wrote = false;
    int x = 0;
    const int runsEnd = groundRowStart_[static_cast<size_t>(y) + 1];
    for (int r = groundRowStart_[static_cast<size_t>(y)]; r < runsEnd; ++r) {
      const GroundRun run = groundRuns_[static_cast<size_t>(r)];
      // With 10 columns and origin_ 3, firstRun is 7: picture columns 0..6 read places 3..9 and
      // columns 7..9 read places 0..2, so a ground run crossing column 7 takes two PaintRun calls.
      if (x < firstRun) {
        const int end = std::min(run.end, firstRun);
        wrote |= PaintRun(o + x, row + origin_ + x, shown + x, end - x, run.colour, untouched);
        x = end;
      }
      if (x < run.end) {
        wrote |=
            PaintRun(o + x, row + (x - firstRun), shown + x, run.end - x, run.colour, untouched);
        x = run.end;
      }
    }
    if (!wrote) continue;
    // Neighbouring written rows are merged: rows 4, 5, 6 and 9 give runs 4..6 and 9..9.
    if (!written_.empty() && written_.back().last == y - 1) {
      written_.back().last = y;
    } else {
      written_.push_back(RowRun{y, y});
    }
  }
  const uint32_t* above = reinterpret_cast<const uint32_t*>(axes.constBits());
  // The axes' pixels are copied over the curves on every Compose, whether or not their rows appear
  // in written_.
  for (int p : topPixels) out[p] = above[p];
  composedValid_ = true;
  // Taken after writing, so the next Compose can tell whether anything else has changed the image
  // since.
  composedImage_ = image.cacheKey();
  composedGround_ = groundKey_;
}

}  // namespace fbg::ui
