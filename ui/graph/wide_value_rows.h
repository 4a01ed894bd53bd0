#pragma once
// Values mapped to rows eight at a time where the processor has AVX2: one
// division instruction for eight values instead of four, with the same IEEE
// operations in the same order as the four-wide mapping, so the same rows.
// A whole-run view of a recording maps millions of values a step, and the
// divisions are most of it.

namespace fbg::ui {

struct WideRowMapping {
  float ymin = 0, span = 1, plot = 0;
  float farScaled = 0;  // |scaled| stopped here before truncation
  int axis = 0;
  int far = 0;   // |row| stopped here
  int less = 0;  // taken off every row
};

// y[k] = axis - trunc((v[k] - ymin) * plot / span), NaN on the axis, clamped
// and less taken off as the four-wide mapping does, for the largest multiple
// of eight k < n; returns that count (0 without AVX2), the rest left to the
// caller.
int MapRowsWide(const float* v, int* y, int n, const WideRowMapping& m);

}  // namespace fbg::ui
