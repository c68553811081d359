#include "tools/host/demo_scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zulhost {
namespace {

struct Coverage {
  double fraction = 0;  // of pixels with alpha > 0
  double centreX = 0;   // alpha-weighted, in frame widths
  int maxAlpha = 0;
};

// Alpha coverage of rows [y0, y1) (top-down).
Coverage Measure(const Image& img, int y0, int y1) {
  Coverage c;
  double sum = 0, sumX = 0;
  long long covered = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const int a = img.Pixel(x, y)[3];
      if (a > 0) ++covered;
      sum += a;
      sumX += a * (x + 0.5);
      c.maxAlpha = std::max(c.maxAlpha, a);
    }
  }
  c.fraction = static_cast<double>(covered) / (static_cast<double>(img.width) * (y1 - y0));
  c.centreX = sum > 0 ? sumX / sum / img.width : 0;
  return c;
}

TEST(DemoScene, FigureWithSoftMatteOverTransparentBackground) {
  for (double t : {0.0, 1.7, 4.2, 8.9, 13.3}) {
    SCOPED_TRACE(t);
    Image img;
    RenderDemoFrame(t, 320, 180, false, &img);
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 180);
    const Coverage c = Measure(img, 0, img.height);
    EXPECT_EQ(c.maxAlpha, 255);                 // a solid body...
    EXPECT_GT(c.fraction, 0.02);                // ...of human size...
    EXPECT_LT(c.fraction, 0.25);                // ...on a mostly empty frame
    EXPECT_EQ(Measure(img, 0, 8).maxAlpha, 0);  // nothing near the top edge
    bool soft = false;
    double lumaSum = 0, lumaSq = 0;
    int opaque = 0;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        const uint8_t* p = img.Pixel(x, y);
        // Valid premultiplied bytes: colour never above alpha.
        ASSERT_LE(p[0], p[3]);
        ASSERT_LE(p[1], p[3]);
        ASSERT_LE(p[2], p[3]);
        soft = soft || (p[3] > 0 && p[3] < 255);
        if (p[3] == 255) {
          const double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
          lumaSum += l;
          lumaSq += l * l;
          ++opaque;
        }
      }
    }
    EXPECT_TRUE(soft) << "anti-aliased edge";
    ASSERT_GT(opaque, 0);
    const double mean = lumaSum / opaque;
    EXPECT_GT(std::sqrt(lumaSq / opaque - mean * mean), 20.0) << "luma varies on the figure";
  }
}

TEST(DemoScene, WalksStopsAndWaves) {
  auto frame = [](double t) {
    Image img;
    RenderDemoFrame(t, 320, 180, false, &img);
    return img;
  };
  // Walking: the legs (lower half) move right.
  EXPECT_GT(Measure(frame(2.5), 90, 180).centreX, Measure(frame(0.0), 90, 180).centreX + 0.1);
  // Standing: the legs stay where they are while the arms move.
  const Image a = frame(4.0), b = frame(4.3);
  EXPECT_NEAR(Measure(a, 120, 180).centreX, Measure(b, 120, 180).centreX, 0.003);
  EXPECT_NE(a.rgba, b.rgba);
  // Walking back in the last part of the loop.
  EXPECT_LT(DemoPoseAt(14.0).x, DemoPoseAt(12.0).x);
  EXPECT_EQ(DemoPoseAt(14.0).facing, -1);
  // The scene loops, and the same time gives the same picture.
  EXPECT_EQ(frame(1.25).rgba, frame(1.25 + kDemoPeriod).rgba);
}

TEST(DemoScene, BackdropIsOpaque) {
  Image img;
  RenderDemoFrame(3.0, 64, 36, true, &img);
  for (size_t i = 3; i < img.rgba.size(); i += 4) ASSERT_EQ(img.rgba[i], 255) << i;
}

}  // namespace
}  // namespace zulhost
