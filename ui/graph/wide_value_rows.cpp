/*
 * Maps float values to pixel rows eight at a time with AVX2, only when built for x86-64 with GCC
 * or Clang; elsewhere MapRowsWide maps nothing and the caller maps every value.
 */
#include "ui/graph/wide_value_rows.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define FBG_WIDE_ROWS 1
#endif

namespace fbg::ui {

#ifdef FBG_WIDE_ROWS

__attribute__((target("avx2"))) int MapRowsWide(const float* v, int* y, int n,
                                                const WideRowMapping& m) {
  // The processor is checked once, on the first call; without AVX2 it returns 0 before any AVX2
  // instruction runs.
  static const bool can = __builtin_cpu_supports("avx2");
  if (!can) return 0;
  const __m256 lo = _mm256_set1_ps(m.ymin);
  const __m256 plot = _mm256_set1_ps(m.plot);
  const __m256 span = _mm256_set1_ps(m.span);
  const __m256 farScaled = _mm256_set1_ps(m.farScaled);
  const __m256 nearScaled = _mm256_set1_ps(-m.farScaled);
  const __m256i axis = _mm256_set1_epi32(m.axis);
  const __m256i far = _mm256_set1_epi32(m.far);
  const __m256i near = _mm256_set1_epi32(-m.far);
  const __m256i less = _mm256_set1_epi32(m.less);
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(v + k), lo);
    __m256 scaled = _mm256_div_ps(_mm256_mul_ps(d, plot), span);
    // NaN is unordered with itself, so its mask lane is zero and the and turns it into 0, which
    // puts it on the axis.
    scaled = _mm256_and_ps(scaled, _mm256_cmp_ps(scaled, scaled, _CMP_ORD_Q));  // NaN: 0
    // Clamped before truncation so the float-to-int conversion gets values it can represent.
    scaled = _mm256_min_ps(_mm256_max_ps(scaled, nearScaled), farScaled);
    __m256i row = _mm256_sub_epi32(axis, _mm256_cvttps_epi32(scaled));
    row = _mm256_min_epi32(_mm256_max_epi32(row, near), far);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + k), _mm256_sub_epi32(row, less));
  }
  // k is the largest multiple of eight not above n; the caller maps from k on.
  return k;
}

#else

int MapRowsWide(const float*, int*, int, const WideRowMapping&) { return 0; }

#endif

}  // namespace fbg::ui
