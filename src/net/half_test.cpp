#include "net/half.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zul::net {
namespace {

// Every half is a float, exactly: through FloatToHalf and back it is itself (NaNs stay NaN).
TEST(HalfTest, EveryHalfRoundTrips) {
  for (uint32_t h = 0; h <= 0xffff; ++h) {
    const float f = HalfToFloat(static_cast<uint16_t>(h));
    if (std::isnan(f)) {
      EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(f)))) << std::hex << h;
    } else {
      EXPECT_EQ(FloatToHalf(f), h) << std::hex << h;
    }
  }
}

// Floats between halves round to the nearest, ties to the even one, also below the normal
// range and at the top of it.
TEST(HalfTest, RoundsToNearestEven) {
  struct Case {
    float value;
    uint16_t half;
  };
  const Case cases[] = {
      {1.0f, 0x3c00},
      {-2.0f, 0xc000},
      {1.0f + 0x1p-11f, 0x3c00},             // halfway to the next: to even (down)
      {1.0f + 3 * 0x1p-11f, 0x3c02},         // halfway: to even (up)
      {1.0f + 0x1p-11f + 0x1p-20f, 0x3c01},  // past halfway
      {0x1p-24f, 0x0001},                    // the smallest subnormal
      {0x1p-25f, 0x0000},                    // halfway to it: to even (zero)
      {3 * 0x1p-25f, 0x0002},                // halfway between 1 and 2 units: to even
      {0x1p-14f - 0x1p-26f, 0x0400},         // rounds up into the normal range
      {65504.0f, 0x7bff},                    // the largest half
      {65519.0f, 0x7bff},
      {65520.0f, 0x7c00},  // halfway past it: infinity
      {1e10f, 0x7c00},
      {-INFINITY, 0xfc00},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
  EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(std::nanf("")))));
}

}  // namespace
}  // namespace zul::net
