/*
 * Checks that PhysicalValue turns a wavelength into a value from one sensor slot's coefficients in
 * Tables. It covers plain rows, rows compensated by another slot's SensorValue when TC is nonzero,
 * a zero B, and a sensor that is its own reference.
 */
#include "core/physical_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace fbg {
namespace {

// One table row: the coefficients written into slot (2,3), the SensorValue placed in the slot that
// TCH and TCS name, and the expected result.
struct FormulaCase {
  const char* name;
  float a, b, c, wl0, tc;
  int32_t tch, tcs;
  float referenceValue;  // SensorValue of the reference slot
  float wl;
  float expected;
};

TEST(PhysicalValueTest, PlainAndCompensatedFormulas) {
  // The plain rows fit a·d² + b·d + c with d = wl − WL0, for example 0.001·100² + 5 = 15.
  const FormulaCase cases[] = {
      {"linear", 0, 1, 0, 1550000, 0, 0, 0, 0, 1550123, 123},
      {"quadratic with offset", 0.001f, 0, 5, 1550000, 0, 0, 0, 0, 1550100, 15},
      {"compensated", 0, 4, 3, 0, 2, 5, 6, 10, 1550000, 1549996},
      {"compensation off ignores the reference", 0, 1, 0, 1550000, 0, 5, 6, 99, 1550010, 10},
      {"reference out of range is clamped", 0, 4, 3, 0, 2, 77, -3, 10, 1550000, 1549996},
      {"reference without readings contributes 0", 0, 4, 3, 0, 2, 1, 1, 0, 1550000, 1549998.5f},
  };
  for (const FormulaCase& fc : cases) {
    SCOPED_TRACE(fc.name);
    auto t = std::make_unique<Tables>();
    const int k = SensorIndex(2, 3);
    t->sensors.FUNA[k] = fc.a;
    t->sensors.FUNB[k] = fc.b;
    t->sensors.FUNC[k] = fc.c;
    t->sensors.WL0[k] = fc.wl0;
    t->sensors.TC[k] = fc.tc;
    t->sensors.TCH[k] = fc.tch;
    t->sensors.TCS[k] = fc.tcs;
    // The reference slot is found the way clamped TCH and TCS would name it, so 77,-3 lands on a
    // slot in range.
    const int ref = SensorIndex(ClampChannel(fc.tch), ClampSensor(fc.tcs));
    // The write is skipped when the reference falls on the tested slot itself.
    if (ref != k) t->sensors.SensorValue[ref] = fc.referenceValue;
    EXPECT_FLOAT_EQ(PhysicalValue(*t, 2, 3, fc.wl), fc.expected);
  }
}

TEST(PhysicalValueTest, CompensationWithBZeroIsInfiniteNotAnError) {
  auto t = std::make_unique<Tables>();
  t->sensors.TC[0] = 1.0f;
  t->sensors.FUNC[0] = 1.0f;
  EXPECT_TRUE(std::isinf(PhysicalValue(*t, 0, 0, 1550000.0f)));
  t->sensors.FUNC[0] = 0.0f;  // 0 / 0
  EXPECT_TRUE(std::isnan(PhysicalValue(*t, 0, 0, 1550000.0f)));
}

TEST(PhysicalValueTest, ASensorMayBeItsOwnReference) {
  auto t = std::make_unique<Tables>();
  const int k = SensorIndex(0, 0);
  t->sensors.TC[k] = 1.0f;
  t->sensors.FUNB[k] = 1.0f;
  t->sensors.SensorValue[k] = 100.0f;
  EXPECT_FLOAT_EQ(PhysicalValue(*t, 0, 0, 1550000.0f), 1549900.0f);
}

}  // namespace
}  // namespace fbg
