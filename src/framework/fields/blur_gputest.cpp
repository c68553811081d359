// Blur passes against a CPU computation of the two kernels.
#include <cmath>
#include <random>

#include "framework/fields/quiet_blocks.h"
#include "support/gl_test.h"
#include "zul_glsl.h"

namespace {

using zultest::Image;
using zultest::Vec4;

// One blur pass on the CPU: r and a pass through, g gets the 9-tap kernel, b the 15-tap
// kernel at a 3-texel stride; horizontal passes read r, vertical ones g and b.
Image BlurPass(const Image& src, float dirX, float dirY, bool horizontal) {
  Image out(src.Width(), src.Height());
  for (int y = 0; y < src.Height(); ++y) {
    for (int x = 0; x < src.Width(); ++x) {
      const float u = src.U(x), v = src.V(y);
      float smallSum = 0, smallWeight = 0;
      for (int i = -4; i <= 4; ++i) {
        const float w = std::exp(-static_cast<float>(i * i) / 8.0f);
        const Vec4 s = src.Sample(u + dirX * i, v + dirY * i);
        smallSum += w * (horizontal ? s.r : s.g);
        smallWeight += w;
      }
      float wideSum = 0, wideWeight = 0;
      for (int i = -7; i <= 7; ++i) {
        const float w = std::exp(-static_cast<float>(i * i) / 32.0f);
        const Vec4 s = src.Sample(u + dirX * i * 3.0f, v + dirY * i * 3.0f);
        wideSum += w * (horizontal ? s.r : s.b);
        wideWeight += w;
      }
      const Vec4 centre = src.At(x, y);
      out.Set(x, y, {centre.r, smallSum / smallWeight, wideSum / wideWeight, centre.a});
    }
  }
  return out;
}

class BlurPassTest : public zultest::GpuTest {
 protected:
  zultest::Program program_{zul::glsl::blur_frag};
};

// Both passes over a random field wider than the wide kernel, so that interior texels and
// clamped edges are both covered; every channel differs, so a wrong channel choice shows.
TEST_F(BlurPassTest, MatchesKernelsInBothDirections) {
  constexpr int kW = 48, kH = 12;
  struct Case {
    const char* name;
    float passIndex;
    float dirX, dirY;
  };
  const Case cases[] = {
      {"horizontal: r into g and b", 0.0f, 1.0f / kW, 0.0f},
      {"vertical: g and b further", 1.0f, 0.0f, 1.0f / kH},
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Image input(kW, kH);
  for (float& v : input.Data()) v = unit(rng);
  input = input.QuantizedTo(GL_RGBA16F);
  const zultest::Texture src(input, GL_RGBA16F);
  const auto tol = zultest::ToleranceFor(GL_RGBA16F);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zultest::Target out(kW, kH, GL_RGBA16F);
    ASSERT_TRUE(zultest::RunPass(program_, out, {{"src", src.Id()}},
                                 {{"dir", c.dirX, c.dirY}, {"passIndex", c.passIndex}}));
    const Image want = BlurPass(input, c.dirX, c.dirY, c.passIndex < 0.5f);
    EXPECT_TRUE(zultest::ImagesNear(out.Read(), want, tol.absTol, tol.relTol));
  }
}

// The two passes in the frame's order turn a single lit texel into a symmetric bump whose
// small blur peaks at the texel and whose wide blur is flatter; r and a survive both passes.
TEST_F(BlurPassTest, HorizontalThenVerticalSpreadsAPoint) {
  constexpr int kW = 64, kH = 48;
  const int cx = 31, cy = 23;
  Image input(kW, kH, {0, 0, 0, 0.25f});
  input.Set(cx, cy, {1, 0, 0, 0.75f});
  const zultest::Texture src(input, GL_RGBA16F);
  zultest::Target scratch(kW, kH, GL_RGBA16F);
  zultest::Target field(kW, kH, GL_RGBA16F);
  ASSERT_TRUE(zultest::RunPass(program_, scratch, {{"src", src.Id()}},
                               {{"dir", 1.0f / kW, 0.0f}, {"passIndex", 0.0f}}));
  ASSERT_TRUE(zultest::RunPass(program_, field, {{"src", scratch.TextureId()}},
                               {{"dir", 0.0f, 1.0f / kH}, {"passIndex", 1.0f}}));
  const Image got = field.Read();
  const Image want = BlurPass(BlurPass(input, 1.0f / kW, 0, true), 0, 1.0f / kH, false);
  const auto tol = zultest::ToleranceFor(GL_RGBA16F);
  EXPECT_TRUE(zultest::ImagesNear(got, want, tol.absTol, 2.0f * tol.relTol));

  // Separable Gaussians: the small peak is 1 / (sum of exp(-i^2/8))^2.
  float smallNorm = 0;
  for (int i = -4; i <= 4; ++i) smallNorm += std::exp(-static_cast<float>(i * i) / 8.0f);
  EXPECT_NEAR(got.At(cx, cy).g, 1.0f / (smallNorm * smallNorm), 1e-3f);
  EXPECT_NEAR(got.At(cx - 2, cy).g, got.At(cx + 2, cy).g, 1e-4f);
  EXPECT_NEAR(got.At(cx, cy - 3).g, got.At(cx, cy + 3).g, 1e-4f);
  EXPECT_LT(got.At(cx, cy).b, got.At(cx, cy).g);
  // The wide kernel reaches 21 texels with its stride; the small one stops at 4.
  EXPECT_GT(got.At(cx + 21, cy).b, 0.0f);
  EXPECT_EQ(got.At(cx + 5, cy).g, 0.0f);
  EXPECT_EQ(got.At(cx, cy).r, 1.0f);
  EXPECT_EQ(got.At(cx, cy).a, 0.75f);
  EXPECT_EQ(got.At(0, 0).a, 0.25f);
}

}  // namespace

namespace {

// Quiet blocks skip both kernels where no mask lies within their reach: over a field with two
// small mask spots (one at a block corner, one near the edge), both passes with the frame's
// flags give the same field to the bit as with every tap taken, and most blocks are quiet.
TEST_F(BlurPassTest, QuietBlocksChangeNothing) {
  constexpr int kW = 160, kH = 96;
  Image input(kW, kH, {0, 0, 0, 0.5f});
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool spot =
          std::hypot(x - 40.0f, y - 48.0f) < 3.0f || std::hypot(x - 156.0f, y - 5.0f) < 2.0f;
      input.Set(x, y, {spot ? 0.8f : 0.0f, 0.3f, 0.6f, 0.5f});  // g and b are overwritten
    }
  }
  const zultest::Texture src(input, GL_RGBA16F);
  kit::ScreenQuad quad;
  ASSERT_TRUE(quad.Initialise());
  zul::QuietBlocks quiet;
  const zul::QuietInput mask{src.Id(), {1, 0, 0, 0}};
  ASSERT_TRUE(
      quiet.Run(mask, mask, zul::Size{kW, kH}, zul::QuietReach{3, 3}, zul::kQuietZero, quad));

  auto blurBoth = [&](bool skip) {
    std::vector<zultest::Uniform> common = {{"quietOn", skip ? 1.0f : 0.0f},
                                            {"quietScale", quiet.BlocksPerU(), quiet.BlocksPerV()}};
    auto across = common, down = common;
    across.insert(across.end(), {{"dir", 1.0f / kW, 0.0f}, {"passIndex", 0.0f}});
    down.insert(down.end(), {{"dir", 0.0f, 1.0f / kH}, {"passIndex", 1.0f}});
    zultest::Target scratch(kW, kH, GL_RGBA16F), field(kW, kH, GL_RGBA16F);
    EXPECT_TRUE(zultest::RunPass(program_, scratch,
                                 {{"src", src.Id()}, {"quietTex", quiet.Flags()}}, across));
    EXPECT_TRUE(zultest::RunPass(program_, field,
                                 {{"src", scratch.TextureId()}, {"quietTex", quiet.Flags()}},
                                 down));
    return field.Read();
  };
  const Image all = blurBoth(false), skipped = blurBoth(true);
  EXPECT_TRUE(zultest::ImagesNear(skipped, all, 0, 0));
  EXPECT_GT(all.At(40 + 21, 48).b, 0.0f);  // the wide kernel's reach is inside the loud blocks

  const int bw = kW / zul::kQuietBlock, bh = kH / zul::kQuietBlock;
  const int quietBlocks = zultest::CountAbove(zultest::ReadTexture(quiet.Flags(), bw, bh), 0.5f);
  EXPECT_GT(quietBlocks, bw * bh / 2);
  quiet.Release();
  quad.Release();
}

}  // namespace
