#include "tools/host/swing_scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zulhost {
namespace {

// Covered pixels and their centroid, in picture heights from the bottom-left corner.
struct Coverage {
  double area = 0, x = 0, y = 0;
  bool premultiplied = true;
};
Coverage Measure(const Image& img) {
  Coverage c;
  for (int row = 0; row < img.height; ++row) {
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.Pixel(x, row);
      c.premultiplied = c.premultiplied && p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3];
      const double a = p[3] / 255.0;
      c.area += a;
      c.x += a * (x + 0.5);
      c.y += a * (img.height - row - 0.5);
    }
  }
  c.x /= c.area * img.height;
  c.y /= c.area * img.height;
  c.area /= static_cast<double>(img.height) * img.height;
  return c;
}

// The disc is where SwingCentre says, of its size, premultiplied, at every size alike; and it
// is fast: in a landscape frame at 30 frames a second it moves over a third of its own width a
// frame mid-swing, and from one side to the other within a second.
TEST(SwingScene, ADiscOfTheStatedSizeSwingsFastAcrossATransparentFrame) {
  for (const auto& size : {std::pair<int, int>{480, 270}, {1280, 720}, {270, 480}}) {
    const double aspect = static_cast<double>(size.first) / size.second;
    for (double t : {0.0, 0.5, 1.25}) {
      SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second) + " at " +
                   std::to_string(t));
      Image img;
      RenderSwingFrame(t, size.first, size.second, &img);
      const Coverage c = Measure(img);
      const SwingPosition want = SwingCentre(t, aspect);
      EXPECT_NEAR(c.area, 3.14159 * kSwingRadius * kSwingRadius, 0.002);
      EXPECT_NEAR(c.x, want.x, 0.005);
      EXPECT_NEAR(c.y, want.y, 0.005);
      EXPECT_TRUE(c.premultiplied);
    }
    const double step = SwingCentre(1.0 / 30.0, aspect).x - SwingCentre(0.0, aspect).x;
    if (aspect > 1.0) {
      EXPECT_GT(step, 0.6 * kSwingRadius);
    }
    EXPECT_LT(SwingCentre(0.5, aspect).x - SwingCentre(-0.5, aspect).x, aspect);
    EXPECT_GT(SwingCentre(0.5, aspect).x - SwingCentre(-0.5, aspect).x, aspect - 4 * kSwingRadius);
  }
}

}  // namespace
}  // namespace zulhost
