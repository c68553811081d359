// Field smoothing pass against a CPU computation of its per-channel blend.
#include <cmath>
#include <random>

#include "support/gl_test.h"
#include "zul_glsl.h"

namespace {

using zultest::Image;
using zultest::Vec4;

Image Smooth(const Image& cur, const Image& prev, float amin, float warm) {
  Image out(cur.Width(), cur.Height());
  for (int y = 0; y < cur.Height(); ++y) {
    for (int x = 0; x < cur.Width(); ++x) {
      const Vec4 c = cur.At(x, y), p = prev.At(x, y);
      float o[4];
      for (int k = 0; k < 4; ++k) {
        const float ck = zultest::Channel(c, k), pk = zultest::Channel(p, k);
        const float a =
            zultest::Clamp(amin + zultest::Smoothstep(0.06f, 0.35f, std::fabs(ck - pk)), 0, 1);
        o[k] = warm > 0.5f ? zultest::Mix(pk, ck, a) : ck;
      }
      out.Set(x, y, {o[0], o[1], o[2], o[3]});
    }
  }
  return out;
}

class FieldSmoothPassTest : public zultest::GpuTest {
 protected:
  zultest::Program program_{zul::glsl::field_smooth_frag};
};

TEST_F(FieldSmoothPassTest, BlendsEachChannelByItsChange) {
  constexpr int kW = 16, kH = 8;
  // prev differs from cur by -0.5..0.5 per channel, so that small changes (kept back by amin),
  // the smoothstep ramp and large changes (passed at once) all occur.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Image cur(kW, kH), prev(kW, kH);
  for (size_t i = 0; i < cur.Data().size(); ++i) {
    cur.Data()[i] = unit(rng);
    prev.Data()[i] = zultest::Clamp(cur.Data()[i] + unit(rng) - 0.5f, 0, 1);
  }
  cur = cur.QuantizedTo(GL_RGBA16F);
  prev = prev.QuantizedTo(GL_RGBA16F);
  const zultest::Texture curTex(cur, GL_RGBA16F);
  const zultest::Texture prevTex(prev, GL_RGBA16F);

  struct Case {
    const char* name;
    float amin;
    float warm;
    bool copiesCur;
  };
  const Case cases[] = {
      {"Edge_Smooth 0.8 at 60 fps", 0.28f, 1.0f, false},
      {"Edge_Smooth 1.0 at 60 fps", 0.1f, 1.0f, false},
      {"smoothing off", 1.0f, 1.0f, true},
      {"cold frame copies the field", 0.28f, 0.0f, true},
  };
  const auto tol = zultest::ToleranceFor(GL_RGBA16F);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zultest::Target out(kW, kH, GL_RGBA16F);
    ASSERT_TRUE(zultest::RunPass(program_, out,
                                 {{"curTex", curTex.Id()}, {"prevTex", prevTex.Id()}},
                                 {{"amin", c.amin}, {"warm", c.warm}}));
    const Image got = out.Read();
    EXPECT_TRUE(
        zultest::ImagesNear(got, Smooth(cur, prev, c.amin, c.warm), tol.absTol, tol.relTol));
    if (c.copiesCur) {
      EXPECT_TRUE(zultest::ImagesNear(got, cur, 0.0f, 0.0f));
    }
  }
}

// A small jitter keeps amin of the change; a jump past the ramp's upper edge passes whole.
TEST_F(FieldSmoothPassTest, SmallChangeLagsLargeChangePasses) {
  const Image prev(4, 4, {0.5f, 0.0f, 0.2f, 0.0f});
  const Image cur(4, 4, {0.55f, 1.0f, 0.4f, 0.0f});
  const zultest::Texture curTex(cur, GL_RGBA32F), prevTex(prev, GL_RGBA32F);
  zultest::Target out(4, 4, GL_RGBA32F);
  ASSERT_TRUE(zultest::RunPass(program_, out, {{"curTex", curTex.Id()}, {"prevTex", prevTex.Id()}},
                               {{"amin", 0.28f}, {"warm", 1.0f}}));
  const Vec4 got = out.Read().At(1, 2);
  EXPECT_NEAR(got.r, 0.5f + 0.05f * 0.28f, 1e-5f);  // below the ramp: amin only
  EXPECT_NEAR(got.g, 1.0f, 1e-6f);                  // past 0.35: follows at once
  // 0.2 is on the ramp: t = (0.2 - 0.06) / 0.29.
  const float t = 0.14f / 0.29f;
  EXPECT_NEAR(got.b, 0.2f + 0.2f * (0.28f + t * t * (3 - 2 * t)), 1e-5f);
  EXPECT_EQ(got.a, 0.0f);
}

}  // namespace
