/*
 * Checks the arithmetic behind the controls on the CPU, with no GL context. The parameter tests
 * fill a fresh list with AddAlphaParams, overwrite its values and read them back through
 * ReadAlphaControls; the others call the sizing, ramp, smoothing and work functions directly with
 * numbers worked out by hand. Exact equality is asked where a result must be precisely an end
 * value, such as a hard cut or no history kept. The tests share no state, so their order does not
 * matter.
 */
#include "alpha/alpha_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zul::alpha {
namespace {

TEST(AlphaParams, OrderNamesGroupsAndRangesAsTheHostSeesThem) {
  kit::ParamList params;
  AddAlphaParams(params);
  struct Row {
    const char* display;
    const char* group;
    kit::ParamKind kind;
    float def, lo, hi;
  };
  // A row's position is its ParamIndex, since the loop pairs rows[i] with params.At(i). For an
  // Option, hi is the last label's index, so Output's 2 means three labels.
  const Row rows[] = {
      {"Model", "Network", kit::ParamKind::Option, 0, 0, 1},
      {"Threshold", "Matte", kit::ParamKind::Range, 0.5f, 0, 1},
      {"Softness", "Matte", kit::ParamKind::Range, 0.2f, 0, 1},
      {"Grow", "Matte", kit::ParamKind::Range, 0, -1, 1},
      {"Refine", "Edges", kit::ParamKind::Range, 0.8f, 0, 1},
      {"Smooth", "Edges", kit::ParamKind::Range, 0.5f, 0, 1},
      {"Zoom", "Region", kit::ParamKind::Range, 1, 1, 4},
      {"Center X", "Region", kit::ParamKind::Range, 0.5f, 0, 1},
      {"Center Y", "Region", kit::ParamKind::Range, 0.5f, 0, 1},
      {"Invert", "Output", kit::ParamKind::Option, 0, 0, 1},
      {"Output", "Output", kit::ParamKind::Option, 0, 0, 2},
  };
  // Fatal rather than an EXPECT, because a list longer than the table would send rows[i] past its
  // end.
  ASSERT_EQ(params.Count(), static_cast<uint32_t>(kParamCount));
  for (uint32_t i = 0; i < params.Count(); ++i) {
    const kit::Param& p = *params.At(i);
    const Row& r = rows[i];
    EXPECT_EQ(p.displayName, r.display) << i;
    EXPECT_EQ(p.group, r.group) << r.display;
    EXPECT_EQ(p.kind, r.kind) << r.display;
    EXPECT_FLOAT_EQ(p.defaultValue, r.def) << r.display;
    if (p.kind == kit::ParamKind::Range) {
      EXPECT_FLOAT_EQ(p.minValue, r.lo) << r.display;
      EXPECT_FLOAT_EQ(p.maxValue, r.hi) << r.display;
    } else {
      EXPECT_EQ(p.labels.size(), static_cast<size_t>(r.hi) + 1) << r.display;
    }
  }
  EXPECT_EQ(params.At(kModel)->labels[1], "Landscape (fast)");
  EXPECT_EQ(params.At(kOutput)->labels[0], "Cut-out");
  EXPECT_EQ(params.At(kOutput)->labels[2], "Overlay");
  EXPECT_EQ(params.At(kCenterX)->name, "Center_X");
}

// Values that never came through the host's sanitising (a stored preset, a bug) still give
// finite controls inside their ranges.
TEST(AlphaParams, NonFiniteAndOutOfRangeValuesGiveSafeControls) {
  kit::ParamList params;
  AddAlphaParams(params);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (kit::Param& p : params.All()) p.value = nan;
  AlphaControls c = ReadAlphaControls(params);
  EXPECT_EQ(c.model, 0);
  EXPECT_FLOAT_EQ(c.threshold, 0.5f);
  EXPECT_FLOAT_EQ(c.softness, 0.2f);
  EXPECT_FLOAT_EQ(c.zoom, 1.0f);
  EXPECT_FALSE(c.invert);
  EXPECT_EQ(c.output, OutputMode::kCutOut);
  EXPECT_FLOAT_EQ(c.region.x0, 0.0f);
  EXPECT_FLOAT_EQ(c.region.x1, 1.0f);

  // Infinity counts as non-finite, not as very large: Grow goes to its default 0, not to its upper
  // end 1. The finite 1.0e9 below does clamp to the end.
  for (kit::Param& p : params.All()) p.value = inf;
  c = ReadAlphaControls(params);
  EXPECT_FLOAT_EQ(c.grow, 0.0f);
  for (kit::Param& p : params.All()) p.value = 1.0e9f;
  c = ReadAlphaControls(params);
  EXPECT_EQ(c.model, 1);
  EXPECT_FLOAT_EQ(c.threshold, 1.0f);
  EXPECT_FLOAT_EQ(c.grow, 1.0f);
  EXPECT_FLOAT_EQ(c.zoom, 4.0f);
  EXPECT_TRUE(c.invert);
  EXPECT_EQ(c.output, OutputMode::kOverlay);
  EXPECT_LE(c.region.x1, 1.0f);
  for (kit::Param& p : params.All()) p.value = -1.0e9f;
  c = ReadAlphaControls(params);
  EXPECT_FLOAT_EQ(c.grow, -1.0f);
  EXPECT_FLOAT_EQ(c.zoom, 1.0f);
  EXPECT_EQ(c.output, OutputMode::kCutOut);
}

// Each side is 1/zoom long: zoom 4 at (0.5, 0.25) runs 0.5 ± 0.125 across and 0.25 ± 0.125 up.
// Zoom 2 at (0, 1) would run from -0.25 to 0.25 across and slides to 0 to 0.5 with its width kept.
// A NaN zoom reads as 1, which leaves the whole frame whatever the centre.
TEST(AlphaRegion, IsTheZoomedShareOfTheFrameKeptInsideIt) {
  struct Case {
    float zoom, cx, cy;
    Region want;
  } cases[] = {
      {1.0f, 0.1f, 0.9f, {0.0f, 0.0f, 1.0f, 1.0f}},
      {2.0f, 0.5f, 0.5f, {0.25f, 0.25f, 0.75f, 0.75f}},
      {4.0f, 0.5f, 0.25f, {0.375f, 0.125f, 0.625f, 0.375f}},
      {2.0f, 0.0f, 1.0f, {0.0f, 0.5f, 0.5f, 1.0f}},  // moved inside
      {std::nanf(""), std::nanf(""), 2.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    const Region r = RegionFor(c.zoom, c.cx, c.cy);
    EXPECT_FLOAT_EQ(r.x0, c.want.x0) << c.zoom << " " << c.cx << " " << c.cy;
    EXPECT_FLOAT_EQ(r.y0, c.want.y0) << c.zoom << " " << c.cx << " " << c.cy;
    EXPECT_FLOAT_EQ(r.x1, c.want.x1) << c.zoom << " " << c.cx << " " << c.cy;
    EXPECT_FLOAT_EQ(r.y1, c.want.y1) << c.zoom << " " << c.cx << " " << c.cy;
  }
}

// Both sides of the guide share one scale: 1920 × 1080 shrinks by 512/1920, which takes 1080 to
// 288. Sizes under the limit, such as 300 × 200, are not enlarged, and an empty output still gets
// one texel.
TEST(AlphaSizes, GuideStaysSmallAndGrowReachesTwoPercentOfTheHeight) {
  struct GuideCase {
    int w, h, gw, gh;
  } guides[] = {{1920, 1080, 512, 288}, {3840, 2160, 512, 288}, {1, 1, 1, 1},
                {4096, 16, 512, 2},     {300, 200, 300, 200},   {0, 0, 1, 1}};
  for (const GuideCase& g : guides) {
    const GuideSize s = GuideSizeFor(g.w, g.h);
    EXPECT_EQ(s.width, g.gw) << g.w << "x" << g.h;
    EXPECT_EQ(s.height, g.gh) << g.w << "x" << g.h;
  }
  // 2 % of 1080 rows is 21.6 output pixels: 5.12 of the 256 mask rows over the whole height,
  // 2.88 of its columns over 1920 pixels; four times that at Zoom 4, up to the cap.
  GrowReach r = GrowReachFor(-1.0f, 1.0f, 256, 256, 1920, 1080);
  // The reach is a length, so Grow -1 gives positive values; the direction is left to the pass
  // that uses them.
  EXPECT_NEAR(r.y, 5.12f, 1e-4f);
  EXPECT_NEAR(r.x, 2.88f, 1e-4f);
  r = GrowReachFor(1.0f, 4.0f, 256, 256, 1920, 1080);
  EXPECT_NEAR(r.y, 20.48f, 1e-3f);
  r = GrowReachFor(1.0f, 4.0f, 256, 256, 16, 4096);
  // Uncapped this would be 0.02 × 4096 / 16 × 256 × 4, about 5243 texels, because 2 % of the
  // height is wider than the whole frame.
  EXPECT_FLOAT_EQ(r.x, kMaxGrowTexels);
  r = GrowReachFor(std::nanf(""), 1.0f, 256, 256, 1920, 1080);
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 0.0f);
}

TEST(AlphaRamp, HardCutAtZeroSoftnessAndCentredRampOtherwise) {
  Ramp r = RampFor(0.5f, 0.0f);
  EXPECT_EQ(r.low, 0.5f);
  EXPECT_EQ(r.high, 0.5f);
  r = RampFor(0.3f, 0.2f);
  EXPECT_FLOAT_EQ(r.low, 0.2f);
  EXPECT_FLOAT_EQ(r.high, 0.4f);
}

// The share kept for a tiny change is 0.9 × smooth, so even full smoothing takes in a tenth of the
// new mask. It fades as the change grows: 0.1 is still on the slope and 0.3 past its end. A large
// drop counts like a large rise, and a NaN change keeps no history.
TEST(AlphaTemporal, SmoothsFlickerAndFollowsMovement) {
  EXPECT_EQ(TemporalKeep(0.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(TemporalKeep(1.0f, 0.01f), 0.9f);
  EXPECT_FLOAT_EQ(TemporalKeep(0.5f, 0.0f), 0.45f);
  EXPECT_EQ(TemporalKeep(1.0f, 0.3f), 0.0f);  // a body moved: no trail
  EXPECT_EQ(TemporalKeep(1.0f, -1.0f), 0.0f);
  EXPECT_GT(TemporalKeep(1.0f, 0.1f), 0.0f);
  EXPECT_LT(TemporalKeep(1.0f, 0.1f), 0.9f);
  EXPECT_EQ(TemporalKeep(1.0f, std::nanf("")), 0.0f);
}

// Beyond the working size's limit only the output pass grows with the output.
TEST(AlphaWork, OnlyTheOutputPassGrowsWithTheOutput) {
  AlphaControls c;
  c.grow = 0.5f;
  const MatteWork hd = MatteWorkFor(c, 256, 256, 1920, 1080);
  const MatteWork uhd = MatteWorkFor(c, 256, 256, 3840, 2160);
  EXPECT_EQ(hd.passes, 9);  // temporal, grow twice, five of the guided filter, output
  // Both outputs are 16:9 and over the limit, so both get a 512 × 288 guide and the same grow
  // reach.
  EXPECT_EQ(hd.fetches - hd.outputFetches, uhd.fetches - uhd.outputFetches);
  EXPECT_EQ(uhd.outputFetches, 4 * hd.outputFetches);
  c.refine = 0.0f;
  c.grow = 0.0f;
  EXPECT_EQ(MatteWorkFor(c, 256, 256, 1920, 1080).passes, 2);
}

}  // namespace
}  // namespace zul::alpha
