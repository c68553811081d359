// Still blocks on the GPU: over a displacement field with a few moving texels (just over the
// limit, far over it, NaN) and some just under it, no output pixel whose block is called still
// has a tap that could read a moving texel; and the blocks far from every moving texel are
// still, so the skip pays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/fields/inertia_still.h"
#include "support/gl_test.h"

namespace zul {
namespace {

using zultest::Image;
using zultest::Vec4;

// The wrapper's nine taps: (cos, sin) x radius of the picture height.
constexpr float kTaps[9][2] = {{0.0f, 0.0f},
                               {-0.0104279397f, 0.00955290813f},
                               {0.00174838735f, -0.0199234318f},
                               {0.0149038341f, 0.0194390267f},
                               {-0.0278519653f, -0.00492625404f},
                               {0.0266816057f, -0.0169732682f},
                               {-0.00899231713f, 0.0334535241f},
                               {-0.0172462873f, -0.033204902f},
                               {0.0375731997f, 0.013720586f}};

std::vector<float> ReadTexture(GLuint texture, int w, int h) {
  std::vector<float> out(static_cast<size_t>(w * h * 4));
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

class InertiaStillGpuTest : public zultest::GpuTest {
 protected:
  void SetUp() override {
    zultest::GpuTest::SetUp();
    ASSERT_TRUE(quad_.Initialise());
  }
  void TearDown() override {
    still_.Release();
    quad_.Release();
    zultest::GpuTest::TearDown();
  }
  kit::ScreenQuad quad_;
  InertiaStill still_;
};

TEST_F(InertiaStillGpuTest, NoStillPixelCanReachAMovingTexel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    int fw, fh;  // field
    int ow, oh;  // output the taps are spread for
  } cases[] = {{"16:9", 480, 270, 1920, 1080}, {"4:3", 480, 360, 1024, 768},
               {"wide 3:1", 480, 160, 1500, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Velocity (rg) is ignored; the displacement is in ba.
    Image field(c.fw, c.fh, Vec4{0.5f, -0.5f, 0.0f, 0.0f});
    struct Texel {
      int x, y;
      float dx, dy;
      bool moving;
    } texels[] = {
        {100, 40, 0.0011f, 0.0f, true},  {c.fw - 1, c.fh - 1, 0.0f, -0.05f, true},
        {300, 100, nan, 0.0f, true},     {7, c.fh / 2, 0.0f, 0.0009f, false},
        {200, 20, -0.0009f, 0.0009f, false},
    };
    for (const Texel& t : texels) field.Set(t.x, t.y, Vec4{0.0f, 0.0f, t.dx, t.dy});
    const zultest::Texture phys(field, GL_RGBA16F);
    const float aspYX = static_cast<float>(c.oh) / static_cast<float>(c.ow);
    ASSERT_TRUE(still_.Run(phys.Id(), Size{c.fw, c.fh}, aspYX, quad_));
    const int bw = (c.fw + kStillBlock - 1) / kStillBlock;
    const int bh = (c.fh + kStillBlock - 1) / kStillBlock;
    const std::vector<float> flags = ReadTexture(still_.Flags(), bw, bh);
    auto stillAt = [&](int bx, int by) { return flags[static_cast<size_t>((by * bw + bx) * 4)] > 0.5f; };

    // Every output pixel (every second one each way) in a still block: each tap's two-by-two
    // filter footprint holds no moving texel.
    for (int y = 0; y < c.oh; y += 2) {
      for (int x = 0; x < c.ow; x += 2) {
        const float u = (x + 0.5f) / c.ow, v = (y + 0.5f) / c.oh;
        const int bx = std::min(static_cast<int>(u * still_.BlocksPerU()), bw - 1);
        const int by = std::min(static_cast<int>(v * still_.BlocksPerV()), bh - 1);
        if (!stillAt(bx, by)) continue;
        for (const auto& tap : kTaps) {
          const float pu = std::clamp(u + tap[0] * aspYX, 0.0f, 1.0f);
          const float pv = std::clamp(v + tap[1], 0.0f, 1.0f);
          const int tx = static_cast<int>(std::floor(pu * c.fw - 0.5f));
          const int ty = static_cast<int>(std::floor(pv * c.fh - 0.5f));
          for (const Texel& t : texels) {
            if (!t.moving) continue;
            const bool inFootprint = std::clamp(tx, 0, c.fw - 1) <= t.x &&
                                     t.x <= std::clamp(tx + 1, 0, c.fw - 1) &&
                                     std::clamp(ty, 0, c.fh - 1) <= t.y &&
                                     t.y <= std::clamp(ty + 1, 0, c.fh - 1);
            ASSERT_FALSE(inFootprint) << "pixel " << x << "," << y << " reads " << t.x << ","
                                      << t.y << " from a still block";
          }
        }
      }
    }
    // Three moving texels, each making at most 9 × 9 blocks moving: the rest stays still.
    int still = 0;
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx) still += stillAt(bx, by) ? 1 : 0;
    }
    EXPECT_GE(still, bw * bh - 3 * 81) << "of " << bw * bh;
    // The texels just under the limit leave their blocks still.
    EXPECT_TRUE(stillAt(7 / kStillBlock, (c.fh / 2) / kStillBlock));
    EXPECT_TRUE(stillAt(200 / kStillBlock, 20 / kStillBlock));
  }
}

TEST_F(InertiaStillGpuTest, NothingToReadWhereTheReachIsTooFar) {
  const zultest::Texture phys(Image(480, 853, Vec4{0, 0, 0, 0}), GL_RGBA16F);
  EXPECT_FALSE(still_.Run(phys.Id(), Size{480, 853}, 1920.0f / 1080.0f, quad_));
  EXPECT_FALSE(still_.Run(0, Size{480, 270}, 0.5625f, quad_));
}

}  // namespace
}  // namespace zul
