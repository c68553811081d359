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

// The studio 3D taps reach 2 texels (the relief), and the drop shadow's 0.02 of the width across
// (9.6 texels) and 0.032 of the height down; with the filter's texel and one for rounding.
TEST(StudioTapReach, BlocksEitherWayForTheShadowTaps) {
  struct Case {
    const char* what;
    Size field;
    int x, y;  // 0, 0: not usable
  } cases[] = {
      {"16:9: 10 + 2 texels across, 8.64 -> 9 + 2 down", {480, 270}, 2, 2},
      {"4:3: 11.52 -> 12 + 2 down", {480, 360}, 2, 2},
      {"wide 3:1: 5.12 -> 6 + 2 down, one block", {480, 160}, 2, 1},
      {"square: 15.36 -> 16 + 2 down", {480, 480}, 2, 3},
      {"tall 9:16: 27.3 -> 28 + 2 down, four blocks", {480, 853}, 2, 4},
      {"taller: 35.2 texels down is beyond four blocks", {480, 1100}, 0, 0},
      {"no field", {0, 0}, 0, 0},
      {"negative height", {480, -270}, 0, 0},
  };
  for (const Case& c : cases) {
    const QuietReach r = StudioTapReach(c.field);
    EXPECT_EQ(r.x, c.x) << c.what;
    EXPECT_EQ(r.y, c.y) << c.what;
    EXPECT_EQ(r.Usable(), c.x > 0) << c.what;
  }
}

}  // namespace
}  // namespace zul
