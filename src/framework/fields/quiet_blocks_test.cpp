// The inertia taps' reach: how many blocks either way the nine taps of a pixel can read, across
// and down, for the field sizes the frame makes; none where it would not pay.
#include "framework/fields/quiet_blocks.h"

#include <gtest/gtest.h>

#include <limits>

namespace zul {
namespace {

TEST(InertiaTapReach, BlocksEitherWayForTheTapsDisc) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Size field;
    float aspectYX;
    int x, y;  // 0, 0: not usable
  } cases[] = {
      // 0.04 x 270 = 10.8 texels down, and across 0.04 x 9/16 x 480 = 10.8: 13 texels with the
      // filter's and rounding's, two blocks of 8.
      {"16:9", {480, 270}, 1080.0f / 1920.0f, 2, 2},
      {"4:3", {480, 360}, 0.75f, 3, 3},      // 14.4 texels each way: 17, three blocks
      {"wide 3:1", {480, 160}, 1.0f / 3.0f, 2, 2},  // 6.4 texels each way: 9, two blocks
      {"square", {480, 480}, 1.0f, 3, 3},    // 19.2: 22, three blocks
      {"tall 9:16: 34 texels across is beyond four blocks", {480, 853}, 1920.0f / 1080.0f, 0, 0},
      {"no field", {0, 0}, 0.5625f, 0, 0},
      {"NaN aspect", {480, 270}, nan, 0, 0},
      {"zero aspect", {480, 270}, 0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    const QuietReach r = InertiaTapReach(c.field, c.aspectYX);
    EXPECT_EQ(r.x, c.x) << c.what;
    EXPECT_EQ(r.y, c.y) << c.what;
    EXPECT_EQ(r.Usable(), c.x > 0) << c.what;
  }
}

}  // namespace
}  // namespace zul
