/*
 * Holds the fitting code to worked numbers in three stages: the rectangle itself, then real
 * pixels, then the ffmpeg filter text and the banner. The last two stages reuse the first one's
 * geometry, so a change to the rounding or centring in FitInto has to be carried through all of
 * them.
 */
#include "tools/host/fit.h"

#include <gtest/gtest.h>

namespace zulhost {
namespace {

// Contain takes the smaller of the ratios 128/64 = 2 and 72/48 = 1.5, giving 96x72 with 32 columns
// left over, 16 on each side. Cover takes 2, giving 128x96 with 24 rows too many, hence y = -12.
TEST(Fit, FourByThreeInSixteenByNine) {
  struct Case {
    FitMode mode;
    FitRect want;
  } cases[] = {
      {FitMode::kContain, {16, 0, 96, 72}},
      {FitMode::kCover, {0, -12, 128, 96}},
      {FitMode::kStretch, {0, 0, 128, 72}},
  };
  for (const Case& c : cases) {
    const FitRect r = FitInto(64, 48, 128, 72, c.mode);
    EXPECT_EQ(r.x, c.want.x) << FitModeName(c.mode);
    EXPECT_EQ(r.y, c.want.y) << FitModeName(c.mode);
    EXPECT_EQ(r.width, c.want.width) << FitModeName(c.mode);
    EXPECT_EQ(r.height, c.want.height) << FitModeName(c.mode);
  }
  // Wider than the output: bars above and below.
  const FitRect wide = FitInto(1920, 800, 1280, 720, FitMode::kContain);
  EXPECT_EQ(wide.width, 1280);
  // 800 * 1280 / 1920 is 533.33, kept as 533; the 187 rows left over are odd, and half of them
  // rounds down to 93.
  EXPECT_EQ(wide.height, 533);
  EXPECT_EQ(wide.y, 93);
  // The same aspect at another size fills the frame in every mode.
  const FitRect same = FitInto(640, 360, 1920, 1080, FitMode::kCover);
  EXPECT_EQ(same.width, 1920);
  EXPECT_EQ(same.x, 0);
}

TEST(Fit, ContainLeavesTransparentBarsAndCoverCutsTheOverflow) {
  Image src(4, 3);
  for (size_t i = 0; i < src.rgba.size(); ++i) src.rgba[i] = 255;  // opaque white
  const Image contained = FitPicture(src, 16, 9, FitMode::kContain);
  // The 4x3 picture becomes 12x9, so columns 0-1 and 14-15 are bars.
  EXPECT_EQ(contained.Pixel(0, 4)[3], 0);
  EXPECT_EQ(contained.Pixel(15, 4)[3], 0);
  EXPECT_EQ(contained.Pixel(8, 4)[3], 255);
  const Image covered = FitPicture(src, 16, 9, FitMode::kCover);
  EXPECT_EQ(covered.Pixel(0, 0)[3], 255);
  EXPECT_EQ(covered.Pixel(15, 8)[3], 255);
}

TEST(Fit, FfmpegFiltersAndTheBannerFollowTheSameRectangle) {
  EXPECT_EQ(FitFilter(64, 48, 128, 72, FitMode::kContain),
            "scale=96:72,format=rgba,pad=128:72:16:0:color=black@0");
  // The crop offset is the rectangle's y with its sign turned: -12 becomes 12.
  EXPECT_EQ(FitFilter(64, 48, 128, 72, FitMode::kCover),
            "scale=128:96,format=rgba,crop=128:72:0:12");
  EXPECT_EQ(FitFilter(64, 48, 128, 72, FitMode::kStretch), "scale=128:72,format=rgba");
  EXPECT_EQ(FitDescription(64, 48, 128, 72, FitMode::kContain),
            "fit contain: transparent bars left and right");
  EXPECT_EQ(FitDescription(64, 48, 128, 72, FitMode::kCover), "fit cover: top and bottom cut off");
  EXPECT_EQ(FitDescription(64, 36, 128, 72, FitMode::kContain), "");
  FitMode mode;
  EXPECT_TRUE(ParseFitMode("cover", &mode));
  EXPECT_FALSE(ParseFitMode("fill", &mode));
}

}  // namespace
}  // namespace zulhost
