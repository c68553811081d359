/*
 * Checks the frame arithmetic on plain numbers, with no GL context. The field-height, render-scale
 * and texture-mapping tests run tables of inputs with their expected results; the others call the
 * code directly, and the bar and warm-up tests carry one object through several updates because
 * the result depends on what came before.
 */
#include "framework/frame_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zul {
namespace {

// 1080 × 4608 lands exactly on 2048 rows (4608 × 480 / 1080), while a height of 4600 gives 2044.4,
// rounded to 2044, so the pair checks both sides of the row limit.
TEST(FrameMath, FieldHeightFollowsTheKitViewportAspect) {
  struct Case {
    uint32_t w, h;
    int rows;
  } cases[] = {
      {1920, 1080, 270}, {1080, 1920, 853}, {10000, 100, 16}, {1280, 720, 270},
      {4000000000u, 1, 16},
      // Tall and narrow viewports, 1 × N and a zero width stay within the row limit.
      {16, 4000, 2048}, {64, 4096, 2048}, {1, 4096, 2048}, {0, 1080, 1080}, {1, 4000000000u, 2048},
      {1080, 4608, 2048}, {1080, 4600, 2044},
      // Tiny outputs: never more rows than the output has, never fewer than 16.
      {1, 1, 16}, {0, 0, 16}, {1, 0, 16}, {100, 50, 50}, {4096, 1, 16}, {320, 240, 240},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldHeightFor(c.w, c.h), c.rows) << c.w << "x" << c.h;
}

TEST(FrameMath, RenderScaleOptions) {
  struct Case {
    int option, w, h;
    float scale;
  } cases[] = {
      {0, 1920, 1080, 1.0f},  {0, 3840, 2160, 1.0f}, {0, 5120, 2880, 0.75f}, {1, 5120, 2880, 1.0f},
      {2, 1920, 1080, 0.75f}, {3, 1920, 1080, 0.5f}, {-1, 7680, 4320, 0.5f}, {0, 0, 0, 1.0f},
  };
  // Option -1 takes the same automatic path as 0: 7680 × 4320 is four times 8294400 pixels, so the
  // scale is sqrt(1/4) = 0.5.
  for (const Case& c : cases) {
    EXPECT_NEAR(RenderScaleFor(c.option, c.w, c.h), c.scale, 1e-6f) << c.option << " " << c.w;
  }
  // "Auto" keeps up to about 9.8 million pixels at full size.
  EXPECT_EQ(RenderScaleFor(0, 3200, 3000), 1.0f);
  // 9.9 million pixels give about 0.915, just under the 0.92 threshold; the 9.6 million above give
  // about 0.93, which is replaced by 1.
  EXPECT_LT(RenderScaleFor(0, 3300, 3000), 0.92f);
}

TEST(FrameMath, RenderScaledSizeHasAFloorOf16) {
  EXPECT_EQ(RenderScaledSize(1920, 1080, 0.5f), (Size{960, 540}));
  EXPECT_EQ(RenderScaledSize(20, 20, 0.5f), (Size{16, 16}));
  EXPECT_EQ(RenderScaledSize(5120, 2880, 0.75f), (Size{3840, 2160}));
  EXPECT_EQ(RenderScaledSize(101, 3, 0.75f), (Size{76, 16}));  // 75.75 rounds up
}

TEST(FrameMath, FrameStep) {
  EXPECT_FLOAT_EQ(FrameStepFor(5.0, -1.0), 1.0f / 60.0f);   // unknown
  EXPECT_FLOAT_EQ(FrameStepFor(5.0, 5.0), 1.0f / 60.0f);    // standing still
  EXPECT_FLOAT_EQ(FrameStepFor(4.0, 5.0), 1.0f / 60.0f);    // backwards
  EXPECT_FLOAT_EQ(FrameStepFor(6.0, 5.0), 1.0f / 15.0f);    // a jump of one second
  EXPECT_FLOAT_EQ(FrameStepFor(5.001, 5.0), 1.0f / 240.0f); // too fast
  // 1/30 lies inside the clamp range; the tolerance covers the rounding of the subtraction.
  EXPECT_NEAR(FrameStepFor(5.0 + 1.0 / 30.0, 5.0), 1.0f / 30.0f, 1e-6f);
}

TEST(FrameMath, EdgeSmoothingKeepsTheSameShareEverySecond) {
  const float step60 = 1.0f / 60.0f;
  // 0.9 × 0.8 = 0.72 is kept per 1/60 s, which leaves 0.28 for the new value.
  EXPECT_NEAR(1.0f - EdgeSmoothingFactor(0.8f, step60), 0.28f, 1e-5f);
  EXPECT_NEAR(1.0f - EdgeSmoothingFactor(1.0f, step60), 0.1f, 1e-5f);
  EXPECT_EQ(EdgeSmoothingFactor(0.0f, step60), 0.0f);
  // Two frames at 30 fps keep what four frames at 60 fps keep... per second it is equal.
  const float perSecond60 = std::pow(EdgeSmoothingFactor(0.8f, step60), 60.0f);
  // A 1/30 s frame keeps 0.72² = 0.5184, so 30 of them come to the same power, 0.72^60, as 60
  // shorter frames.
  const float perSecond30 = std::pow(EdgeSmoothingFactor(0.8f, 1.0f / 30.0f), 30.0f);
  EXPECT_NEAR(perSecond60, perSecond30, 1e-6f);
}

TEST(FrameMath, BarCounterCountsWrapsOnly) {
  BarCounter bars;
  bars.Update(0.9f);
  bars.Update(0.05f);
  EXPECT_EQ(bars.barsCompleted, 1.0f);
  bars.Update(0.9f);
  // A fall of 0.3 is less than half a bar, unlike the fall of 0.85 above, so the count stays at 1.
  bars.Update(0.6f);
  EXPECT_EQ(bars.barsCompleted, 1.0f);
}

TEST(FrameMath, InputMaxUVRefusesWhatWouldDivideByZero) {
  struct Case {
    uint32_t w, h, hw, hh;
    bool ok;
    float u, v;
  } cases[] = {
      {640, 360, 1024, 512, true, 0.625f, 0.703125f},
      {640, 360, 640, 360, true, 1.0f, 1.0f},
      {640, 360, 0, 360, false, 0, 0},
      {640, 360, 640, 0, false, 0, 0},
      {0, 360, 640, 360, false, 0, 0},
      {640, 360, 320, 180, true, 1.0f, 1.0f},  // texture smaller than the picture: clamped
  };
  for (const Case& c : cases) {
    float u = -1, v = -1;
    // ASSERT ends the test at the first wrong verdict, before outputs that may still hold -1 are
    // compared.
    ASSERT_EQ(InputMaxUV(c.w, c.h, c.hw, c.hh, &u, &v), c.ok);
    if (c.ok) {
      EXPECT_FLOAT_EQ(u, c.u);
      EXPECT_FLOAT_EQ(v, c.v);
    }
  }
}

TEST(FrameMath, OptionIndexRoundsHalvesAwayFromZero) {
  EXPECT_EQ(OptionIndex(2.5f), 3);
  EXPECT_EQ(OptionIndex(2.49f), 2);
  EXPECT_EQ(OptionIndex(-0.5f), -1);
  EXPECT_EQ(OptionIndex(NAN), -1);
}

TEST(FrameMath, WarmUpRunsTwoColdUpdates) {
  WarmUp w;
  float seen[4];
  for (float& s : seen) {
    // Warm is read before Step, as in StabStage::Run, so the counter is seen as 2, 1, 0, 0.
    s = w.Warm();
    w.Step();
  }
  EXPECT_EQ(seen[0], 0.0f);
  EXPECT_EQ(seen[1], 0.0f);
  EXPECT_EQ(seen[2], 1.0f);
  EXPECT_EQ(seen[3], 1.0f);
}

}  // namespace
}  // namespace zul
