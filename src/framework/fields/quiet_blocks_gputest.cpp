// Quiet blocks on the GPU, as the inertia taps use them: over a displacement field with a few
// moving texels (just over the limit, far over it, NaN) and some just under it, no output pixel
// whose block is called still has a tap that could read a moving texel; and the blocks far from
// every moving texel are still, so the skip pays. Then the channel choice and the reach of a
// second input, as the physics window uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/fields/quiet_blocks.h"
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

class QuietBlocksGpuTest : public zultest::GpuTest {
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
  QuietBlocks still_;
};

TEST_F(QuietBlocksGpuTest, NoStillPixelCanReachAMovingTexel) {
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
    const QuietInput displacement{phys.Id(), {0.0f, 0.0f, 1.0f, 1.0f}};
    ASSERT_TRUE(still_.Run(displacement, displacement, Size{c.fw, c.fh},
                           InertiaTapReach(Size{c.fw, c.fh}, aspYX), kInertiaStillLimit, quad_));
    const int bw = (c.fw + kQuietBlock - 1) / kQuietBlock;
    const int bh = (c.fh + kQuietBlock - 1) / kQuietBlock;
    const Image flags = zultest::ReadTexture(still_.Flags(), bw, bh);
    auto stillAt = [&](int bx, int by) { return flags.At(bx, by).r > 0.5f; };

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
    EXPECT_GE(zultest::CountAbove(flags, 0.5f), bw * bh - 3 * 81) << "of " << bw * bh;
    // The texels just under the limit leave their blocks still.
    EXPECT_TRUE(stillAt(7 / kQuietBlock, (c.fh / 2) / kQuietBlock));
    EXPECT_TRUE(stillAt(200 / kQuietBlock, 20 / kQuietBlock));
  }
}

TEST_F(QuietBlocksGpuTest, NothingToReadWhereTheReachIsTooFarOrAnInputIsMissing) {
  const zultest::Texture phys(Image(480, 853, Vec4{0, 0, 0, 0}), GL_RGBA16F);
  const QuietInput in{phys.Id(), {0.0f, 0.0f, 1.0f, 1.0f}};
  const Size field{480, 853};
  EXPECT_FALSE(still_.Run(in, in, field, InertiaTapReach(field, 1920.0f / 1080.0f), 0.001f, quad_));
  EXPECT_FALSE(still_.Run(in, QuietInput{}, field, QuietReach{1, 1}, 0.001f, quad_));
  EXPECT_FALSE(still_.Run(in, in, field, QuietReach{0, 1}, 0.001f, quad_));
  EXPECT_FALSE(still_.Run(in, in, field, QuietReach{kQuietMaxReach + 1, 1}, 0.001f, quad_));
}

// Two inputs, each with its own channels: a value in a channel that does not count leaves the
// blocks quiet; one that counts, in either input, makes its block and the blocks within the
// reach loud, and no others.
TEST_F(QuietBlocksGpuTest, OnlyTheChosenChannelsOfBothInputsCount) {
  constexpr int kW = 64, kH = 40;  // 8 × 5 blocks
  struct Case {
    const char* what;
    int input;    // 0: a, 1: b
    int channel;  // 0..3
    bool counts;
  } cases[] = {{"a's r does not count", 0, 0, false}, {"a's g counts", 0, 1, true},
               {"a's a counts", 0, 3, true},          {"b's g does not count", 1, 1, false},
               {"b's b counts", 1, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image a(kW, kH, Vec4{0, 0, 0, 0}), b(kW, kH, Vec4{0, 0, 0, 0});
    Vec4 v{0, 0, 0, 0};
    (c.channel == 0 ? v.r : c.channel == 1 ? v.g : c.channel == 2 ? v.b : v.a) = -0.25f;
    (c.input == 0 ? a : b).Set(20, 20, v);  // block (2, 2)
    const zultest::Texture ta(a, GL_RGBA16F), tb(b, GL_RGBA16F);
    ASSERT_TRUE(still_.Run(QuietInput{ta.Id(), {0, 1, 0, 1}}, QuietInput{tb.Id(), {0, 0, 1, 1}},
                           Size{kW, kH}, QuietReach{1, 1}, 1e-30f, quad_));
    const Image flags = zultest::ReadTexture(still_.Flags(), 8, 5);
    for (int by = 0; by < 5; ++by) {
      for (int bx = 0; bx < 8; ++bx) {
        const bool near = std::abs(bx - 2) <= 1 && std::abs(by - 2) <= 1;
        const bool quiet = flags.At(bx, by).r > 0.5f;
        EXPECT_EQ(quiet, !(c.counts && near)) << "block " << bx << "," << by;
      }
    }
  }
}

}  // namespace
}  // namespace zul
