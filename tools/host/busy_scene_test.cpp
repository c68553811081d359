#include "tools/host/busy_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zulhost {
namespace {

// Mean luma of an n × n block, 0..255.
double BlockLuma(const Image& img, int bx, int by, int n) {
  double sum = 0;
  for (int y = by * n; y < by * n + n; ++y) {
    for (int x = bx * n; x < bx * n + n; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
  }
  return sum / (n * n);
}

TEST(BusyScene, OpaqueEverywhere) {
  Image img;
  RenderBusyFrame(2.0, 321, 179, &img);
  ASSERT_EQ(img.width, 321);
  ASSERT_EQ(img.height, 179);
  for (size_t i = 3; i < img.rgba.size(); i += 4) ASSERT_EQ(img.rgba[i], 255) << i;
}

// What makes it the busy case: from one frame to the next (30 per second) the luma of almost
// every field texel's worth of picture (2 × 2 pixels at 960 × 540, as 4 × 4 at 1920 × 1080)
// changes, at any time of the scene. (A few blocks astride a stripe's crest, where one half
// brightens as the other darkens, keep their mean.)
TEST(BusyScene, AlmostEveryBlockChangesEveryFrame) {
  const int w = 960, h = 540, n = 2;
  for (double t : {0.0, 7.9, 21.4}) {
    SCOPED_TRACE(t);
    Image a, b;
    RenderBusyFrame(t, w, h, &a);
    RenderBusyFrame(t + 1.0 / 30.0, w, h, &b);
    int unchanged = 0;
    double sumChange = 0;
    const int blocks = (w / n) * (h / n);
    for (int by = 0; by < h / n; ++by) {
      for (int bx = 0; bx < w / n; ++bx) {
        const double d = std::abs(BlockLuma(a, bx, by, n) - BlockLuma(b, bx, by, n));
        if (d < 0.5) ++unchanged;
        sumChange += d;
      }
    }
    EXPECT_LT(unchanged, blocks / 100) << "blocks changed by less than half a level";
    EXPECT_GT(sumChange / blocks, 8.0) << "mean luma change per block, of 255";
  }
}

TEST(BusyScene, SamePictureForTheSameTime) {
  Image a, b;
  RenderBusyFrame(5.25, 200, 120, &a);
  RenderBusyFrame(5.25, 200, 120, &b);
  EXPECT_EQ(a.rgba, b.rgba);
}

}  // namespace
}  // namespace zulhost
