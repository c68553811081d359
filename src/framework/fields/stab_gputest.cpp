// Stab pass: alpha averaged over time, colour from the newest frame with enough coverage; the
// program that fetches its two texels (the frame's, while the pass is as large as its input)
// against the one that filters its reads.
#include <random>

#include "framework/shader_assembly.h"
#include "support/gl_test.h"
#include "zul_glsl.h"

namespace {

using zultest::Vec4;

Vec4 Premultiplied(float r, float g, float b, float a) {
  return {r * a, g * a, b * a, a};
}

class StabPassTest : public zultest::GpuTest {
 protected:
  zultest::Program program_{zul::glsl::stab_frag};
};

TEST_F(StabPassTest, AlphaAndColourRules) {
  // Expected values worked out by hand from the rules (k, then alpha, then the colour source).
  const float ramp = [] {  // smoothstep(0.1, 0.45, 0.3)
    const float t = 0.2f / 0.35f;
    return t * t * (3 - 2 * t);
  }();
  struct Case {
    const char* name;
    Vec4 cur, prev;
    float amin, warm;
    Vec4 want;
  };
  const Case cases[] = {
      {"cold pass takes cur whole", Premultiplied(0.2f, 0.3f, 0.4f, 0.5f),
       Premultiplied(0.9f, 0.9f, 0.9f, 1.0f), 0.28f, 0.0f, Premultiplied(0.2f, 0.3f, 0.4f, 0.5f)},
      {"jitter is averaged, colour from cur", Premultiplied(0.2f, 0.6f, 0.4f, 0.6f),
       Premultiplied(0.9f, 0.1f, 0.1f, 0.55f), 0.28f, 1.0f,
       Premultiplied(0.2f, 0.6f, 0.4f, 0.55f + 0.05f * 0.28f)},
      {"stepping in shows at once", Premultiplied(0.7f, 0.5f, 0.3f, 1.0f), Vec4{0, 0, 0, 0}, 0.28f,
       1.0f, Premultiplied(0.7f, 0.5f, 0.3f, 1.0f)},
      {"on the ramp", Premultiplied(0.3f, 0.3f, 0.3f, 0.8f), Premultiplied(0.3f, 0.3f, 0.3f, 0.5f),
       0.28f, 1.0f, Premultiplied(0.3f, 0.3f, 0.3f, 0.5f + 0.3f * (0.28f + ramp))},
      {"no smoothing follows cur", Premultiplied(0.2f, 0.6f, 0.4f, 0.6f),
       Premultiplied(0.9f, 0.1f, 0.1f, 0.55f), 1.0f, 1.0f, Premultiplied(0.2f, 0.6f, 0.4f, 0.6f)},
      {"thin cur takes prev's colour", Premultiplied(1.0f, 0.0f, 0.0f, 0.015f),
       Premultiplied(0.1f, 0.8f, 0.2f, 0.1f), 0.28f, 1.0f,
       Premultiplied(0.1f, 0.8f, 0.2f, 0.1f - 0.085f * 0.28f)},
      {"cur at 0.02 is still thin", Premultiplied(1.0f, 0.0f, 0.0f, 0.02f),
       Premultiplied(0.1f, 0.8f, 0.2f, 0.05f), 0.28f, 1.0f,
       Premultiplied(0.1f, 0.8f, 0.2f, 0.05f - 0.03f * 0.28f)},
      {"cold pass with thin cur keeps prev's colour", Premultiplied(1.0f, 0.0f, 0.0f, 0.01f),
       Premultiplied(0.1f, 0.8f, 0.2f, 0.9f), 0.28f, 0.0f, Premultiplied(0.1f, 0.8f, 0.2f, 0.01f)},
      {"both transparent give black", Premultiplied(1.0f, 1.0f, 1.0f, 0.01f),
       Premultiplied(1.0f, 1.0f, 1.0f, 0.0005f), 0.28f, 1.0f,
       Vec4{0, 0, 0, 0.0005f + 0.0095f * 0.28f}},
  };
  zultest::Target out(4, 4, GL_RGBA32F);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zultest::Texture cur(zultest::Image(4, 4, c.cur), GL_RGBA32F);
    const zultest::Texture prev(zultest::Image(4, 4, c.prev), GL_RGBA32F);
    ASSERT_TRUE(zultest::RunPass(program_, out,
                                 {{"inputTexture", cur.Id()}, {"prevTex", prev.Id()}},
                                 {{"amin", c.amin}, {"warm", c.warm}}));
    EXPECT_TRUE(zultest::ImagesNear(out.Read(), zultest::Image(4, 4, c.want), 2e-6f, 2e-5f));
  }
}

// In its own 8-bit pair, frame after frame: an edge that fades out (the person stepped away)
// reaches a transparent texel with black colour, and one that thins to a small alpha reaches
// that alpha, at the smoothing of 30 and of 60 frames a second and at the strongest smoothing.
// Rounding each small step back to the stored level would leave a faint trail there for good.
TEST_F(StabPassTest, AnEightBitEdgeSettlesOnTheInput) {
  struct Case {
    const char* name;
    Vec4 start, input;
  };
  const Case cases[] = {
      {"fades out", Premultiplied(0.9f, 0.7f, 0.8f, 0.6f), Vec4{0, 0, 0, 0}},
      {"thins to a small alpha", Premultiplied(0.9f, 0.7f, 0.8f, 0.3f),
       Premultiplied(0.5f, 0.5f, 0.5f, 10.0f / 255.0f)},
      {"grows to a small alpha", Vec4{0, 0, 0, 0}, Premultiplied(1, 1, 1, 3.0f / 255.0f)},
  };
  for (const Case& c : cases) {
    for (const float amin : {0.48f, 0.28f, 0.1f}) {
      SCOPED_TRACE(std::string(c.name) + ", amin " + std::to_string(amin));
      const zultest::Texture input(zultest::Image(4, 4, c.input).QuantizedTo(GL_RGBA8), GL_RGBA8);
      zultest::Target pair[2] = {{zultest::Image(4, 4, c.start), GL_RGBA8},
                                 {zultest::Image(4, 4, c.start), GL_RGBA8}};
      int newest = 0;
      for (int frame = 0; frame < 90; ++frame) {  // 1.5 s at 60 frames a second
        ASSERT_TRUE(
            zultest::RunPass(program_, pair[newest ^ 1],
                             {{"inputTexture", input.Id()}, {"prevTex", pair[newest].TextureId()}},
                             {{"amin", amin}, {"warm", 1.0f}}));
        newest ^= 1;
      }
      const Vec4 got = pair[newest].Read().At(1, 2);
      EXPECT_NEAR(got.a, c.input.a, 0.2f / 255.0f);
      if (c.input.a == 0.0f) {
        EXPECT_EQ(got.r + got.g + got.b, 0.0f);
      }
    }
  }
}

// The frame's own layout: RGBA8 in and out, sampled over the whole texture. A picture that
// differs per texel comes back texel for texel (no shift, no filtering between texels).
TEST_F(StabPassTest, KeepsTheTextureLayoutAtRgba8) {
  constexpr int kW = 13, kH = 7;
  zultest::Image cur(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      cur.Set(x, y, Premultiplied(x / 12.0f, y / 6.0f, 0.5f, 1.0f));
    }
  }
  cur = cur.QuantizedTo(GL_RGBA8);
  const zultest::Texture curTex(cur, GL_RGBA8);
  const zultest::Texture prevTex(zultest::Image(kW, kH, {0, 0, 0, 0}), GL_RGBA8);
  zultest::Target out(kW, kH, GL_RGBA8);
  ASSERT_TRUE(zultest::RunPass(program_, out,
                               {{"inputTexture", curTex.Id()}, {"prevTex", prevTex.Id()}},
                               {{"amin", 0.1f}, {"warm", 1.0f}}));
  const auto tol = zultest::ToleranceFor(GL_RGBA8);
  EXPECT_TRUE(zultest::ImagesNear(out.Read(), cur, tol.absTol, tol.relTol));
}

// While the stab pass draws at its input's size, every read lies on a texel centre, and the
// frame fetches the two texels instead of filtering: the same bytes, at every alpha rule (thin,
// transparent, stepping in, jitter), warm and cold, at odd sizes.
TEST_F(StabPassTest, FetchingGivesTheFilteredReadsBytes) {
  const zultest::Program fetching{
      zul::WithLineAfterVersion(zul::glsl::stab_frag, "#define FX_STAB_FETCH 1")};
  ASSERT_TRUE(fetching.Ok()) << fetching.Log();
  std::mt19937 rng(7);
  // Alphas that hit every rule: 0, thin (at and around 0.02 and 0.001), partial, opaque.
  const int alphas[] = {0, 0, 1, 3, 5, 6, 40, 128, 200, 254, 255, 255};
  std::uniform_int_distribution<int> pick(0, 11), byte(0, 255);
  const auto picture = [&](int w, int h) {
    zultest::Image img(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int a = alphas[pick(rng)];
        const auto c = [&] { return static_cast<float>(std::min(byte(rng), a)) / 255.0f; };
        img.Set(x, y, {c(), c(), c(), static_cast<float>(a) / 255.0f});
      }
    }
    return img;
  };
  for (const auto& size : {std::pair<int, int>{37, 23}, {640, 360}, {1, 1}}) {
    const int w = size.first, h = size.second;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const zultest::Texture cur(picture(w, h), GL_RGBA8), prev(picture(w, h), GL_RGBA8);
    for (const float warm : {0.0f, 1.0f}) {
      for (const float amin : {0.28f, 1.0f, 0.02f}) {
        zultest::Target filtered(w, h, GL_RGBA8), fetched(w, h, GL_RGBA8);
        const std::vector<zultest::Binding> in = {{"inputTexture", cur.Id()},
                                                  {"prevTex", prev.Id()}};
        const std::vector<zultest::Uniform> u = {{"amin", amin}, {"warm", warm}};
        ASSERT_TRUE(zultest::RunPass(program_, filtered, in, u));
        ASSERT_TRUE(zultest::RunPass(fetching, fetched, in, u));
        EXPECT_EQ(fetched.Read().Data(), filtered.Read().Data())
            << "warm " << warm << " amin " << amin;
      }
    }
  }
}

}  // namespace
