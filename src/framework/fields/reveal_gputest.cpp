// Reveal pass: changed pixels count only in groups; the trail fades and spreads.
#include <cmath>
#include <random>
#include <vector>

#include "support/gl_test.h"
#include "zul_glsl.h"

namespace {

using zultest::Image;
using zultest::Vec4;

class RevealPassTest : public zultest::GpuTest {
 protected:
  zultest::Program program_{zul::glsl::reveal_frag};
  static constexpr int kW = 12;
  static constexpr int kH = 10;

  ::testing::AssertionResult Run(const Image& cur, const Image& prev, const Image& hist,
                                 float threshold, float decay, float warm, zultest::Target* out) {
    const zultest::Texture curTex(cur, GL_RGBA8), prevTex(prev, GL_RGBA8), histTex(hist, GL_RGBA8);
    return zultest::RunPass(
        program_, *out,
        {{"curTex", curTex.Id()}, {"prevTex", prevTex.Id()}, {"histTex", histTex.Id()}},
        {{"texel", 1.0f / cur.Width(), 1.0f / cur.Height()},
         {"thr", threshold},
         {"decay", decay},
         {"warm", warm}});
  }
};

// n = number of changed positions in the 3 x 3 neighbourhood; raw = smoothstep(2.5, 5, n).
TEST_F(RevealPassTest, CountsChangedNeighbours) {
  enum class Change { kLuma, kAlpha };
  struct Probe {
    int x, y;
    float raw;
  };
  struct Case {
    const char* name;
    int block;  // side of the changed square, whose lower-left texel is (4, 4)
    Change change;
    float threshold, warm;
    std::vector<Probe> probes;
  };
  const float n3 = zultest::Smoothstep(2.5f, 5.0f, 3.0f);
  const float n4 = zultest::Smoothstep(2.5f, 5.0f, 4.0f);  // 0.648
  const Case cases[] = {
      {"isolated pixel is noise", 1, Change::kLuma, 0.074f, 1, {{4, 4, 0}, {5, 4, 0}, {5, 5, 0}}},
      {"2x2 block: n = 4 at its pixels",
       2,
       Change::kLuma,
       0.074f,
       1,
       {{4, 4, n4}, {5, 5, n4}, {4, 5, n4}, {6, 4, 0}, {3, 3, 0}}},
      {"3x3 block",
       3,
       Change::kLuma,
       0.074f,
       1,
       {{5, 5, 1}, {4, 5, 1}, {4, 4, n4}, {3, 5, n3}, {3, 3, 0}}},
      {"alpha change counts at 0.8", 2, Change::kAlpha, 0.074f, 1, {{4, 4, n4}, {5, 5, n4}}},
      {"alpha change below the threshold", 2, Change::kAlpha, 0.09f, 1, {{4, 4, 0}, {5, 5, 0}}},
      {"luma change below the threshold", 3, Change::kLuma, 0.35f, 1, {{5, 5, 0}}},
      {"cold pass", 3, Change::kLuma, 0.074f, 0, {{5, 5, 0}, {4, 4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Luma change 0.2 -> 0.5 (grey, opaque); alpha change 0.1 -> 0.2 (transparent black, so
    // the luma of the stored colour does not change): 0.1 x 0.8 = 0.08.
    const Vec4 before = c.change == Change::kLuma ? Vec4{0.2f, 0.2f, 0.2f, 1} : Vec4{0, 0, 0, 0.1f};
    const Vec4 after = c.change == Change::kLuma ? Vec4{0.5f, 0.5f, 0.5f, 1} : Vec4{0, 0, 0, 0.2f};
    Image prev(kW, kH, before), cur(kW, kH, before);
    for (int y = 4; y < 4 + c.block; ++y) {
      for (int x = 4; x < 4 + c.block; ++x) cur.Set(x, y, after);
    }
    zultest::Target out(kW, kH, GL_RGBA8);
    ASSERT_TRUE(Run(cur.QuantizedTo(GL_RGBA8), prev.QuantizedTo(GL_RGBA8), Image(kW, kH),
                    c.threshold, 0.92f, c.warm, &out));
    const Image got = out.Read();
    const float tol = zultest::ToleranceFor(GL_RGBA8).absTol;
    for (const Probe& p : c.probes) {
      EXPECT_NEAR(got.At(p.x, p.y).g, p.raw, tol) << "raw at " << p.x << ", " << p.y;
      EXPECT_NEAR(got.At(p.x, p.y).r, p.raw, tol) << "trail at " << p.x << ", " << p.y;
    }
    // Away from the block nothing moves; b and a are constant.
    EXPECT_EQ(got.At(kW - 1, kH - 1).g, 0.0f);
    EXPECT_EQ(got.At(0, 0).b, 0.0f);
    EXPECT_EQ(got.At(0, 0).a, 1.0f);
  }
}

// Without change, the trail is half the old value plus an eighth of each neighbour two texels
// away, times decay (clamped at the edges).
TEST_F(RevealPassTest, TrailSpreadsAndFades) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Image hist(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) hist.Set(x, y, {unit(rng), unit(rng), 0, 1});
  }
  hist = hist.QuantizedTo(GL_RGBA8);
  const Image still(kW, kH, {0.3f, 0.4f, 0.5f, 1});
  const float decay = 0.92f;
  zultest::Target out(kW, kH, GL_RGBA8);
  ASSERT_TRUE(Run(still, still, hist, 0.074f, decay, 1.0f, &out));
  Image want(kW, kH);
  const float tx = 1.0f / kW, ty = 1.0f / kH;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float u = want.U(x), v = want.V(y);
      const float hb = 0.5f * hist.Sample(u, v).r +
                       0.125f * (hist.Sample(u + 2 * tx, v).r + hist.Sample(u - 2 * tx, v).r +
                                 hist.Sample(u, v + 2 * ty).r + hist.Sample(u, v - 2 * ty).r);
      want.Set(x, y, {hb * decay, 0, 0, 1});
    }
  }
  const auto tol = zultest::ToleranceFor(GL_RGBA8);
  EXPECT_TRUE(zultest::ImagesNear(out.Read(), want, tol.absTol, tol.relTol));
}

}  // namespace
