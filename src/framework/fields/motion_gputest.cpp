// Motion pass: luma change threshold by sensitivity, and the fading, spreading trail.
#include <cmath>
#include <random>

#include "support/gl_test.h"
#include "zul_glsl.h"

namespace {

using zultest::Image;
using zultest::Vec4;

float Luma(const Vec4& c) {
  return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

Image MotionPass(const Image& input, float maxU, float maxV, const Image& prev, float sens,
                 float decay, float warm) {
  const int w = prev.Width(), h = prev.Height();
  const float ex = 1.0f / w, ey = 1.0f / h;
  Image out(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = out.U(x), v = out.V(y);
      const float ox = ex * 0.25f, oy = ey * 0.25f;
      auto lumaAt = [&](float du, float dv) {
        return Luma(
            input.Sample(zultest::Clamp(u + du, 0, 1) * maxU, zultest::Clamp(v + dv, 0, 1) * maxV));
      };
      const float lc =
          0.25f * (lumaAt(-ox, -oy) + lumaAt(ox, -oy) + lumaAt(-ox, oy) + lumaAt(ox, oy));
      const Vec4 p = prev.Sample(u, v);
      const float threshold = zultest::Mix(0.14f, 0.012f, sens);
      const float raw =
          zultest::Smoothstep(threshold, threshold * 2.5f + 0.02f, std::fabs(lc - p.b)) * warm;
      const float nb = 0.25f * (prev.Sample(u + ex, v).r + prev.Sample(u - ex, v).r +
                                prev.Sample(u, v + ey).r + prev.Sample(u, v - ey).r);
      const float hist = std::max(raw, zultest::Mix(p.r, nb, 0.5f) * decay);
      out.Set(x, y, {hist, raw, lc, 1.0f});
    }
  }
  return out;
}

class MotionPassTest : public zultest::GpuTest {
 protected:
  zultest::Program program_{zul::glsl::motion_frag};
  static constexpr int kW = 16;
  static constexpr int kH = 8;
};

// A uniform grey picture against a stored luma that is `change` lower: raw motion as a
// function of sensitivity, worked out by hand from the threshold (0.14 at sens 0, 0.012 at 1)
// and the ramp's upper edge (threshold × 2.5 + 0.02).
TEST_F(MotionPassTest, ThresholdFollowsSensitivity) {
  struct Case {
    const char* name;
    float sens, change, warm;
    float wantRaw;
  };
  const Case cases[] = {
      {"sens 0: below 0.14", 0.0f, 0.12f, 1, 0.0f},  {"sens 0: mid ramp", 0.0f, 0.255f, 1, 0.5f},
      {"sens 0: past 0.37", 0.0f, 0.40f, 1, 1.0f},   {"sens 1: below 0.012", 1.0f, 0.010f, 1, 0.0f},
      {"sens 1: mid ramp", 1.0f, 0.031f, 1, 0.5f},   {"sens 1: past 0.05", 1.0f, 0.06f, 1, 1.0f},
      {"sens 0.5: mid ramp", 0.5f, 0.143f, 1, 0.5f}, {"sens 1 but cold", 1.0f, 0.4f, 0, 0.0f},
  };
  const float grey = 0.6f;
  const zultest::Texture input(Image(2 * kW, 2 * kH, {grey, grey, grey, 1}), GL_RGBA32F);
  zultest::Target out(kW, kH, GL_RGBA32F);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zultest::Texture prev(Image(kW, kH, {0, 0, grey - c.change, 1}), GL_RGBA32F);
    ASSERT_TRUE(zultest::RunPass(program_, out,
                                 {{"inputTexture", input.Id()}, {"prevTex", prev.Id()}},
                                 {{"maxUV", 1.0f, 1.0f},
                                  {"fieldTexel", 1.0f / kW, 1.0f / kH},
                                  {"sens", c.sens},
                                  {"decay", 0.9f},
                                  {"warm", c.warm}}));
    // No trail before, so the trail is raw motion itself; b stores this frame's luma.
    const Image want(kW, kH, {c.wantRaw, c.wantRaw, grey, 1.0f});
    EXPECT_TRUE(zultest::ImagesNear(out.Read(), want, 2e-4f, 1e-4f));
  }
}

// A textured RGBA8 picture inside a larger texture against a random previous field: the
// luma of the four sub-samples, the spreading trail and its decay, texel by texel.
TEST_F(MotionPassTest, TrailSpreadsAndFades) {
  struct Case {
    const char* name;
    float sens, decay, warm;
  };
  const Case cases[] = {
      {"default sensitivity", 0.6f, 0.92f, 1.0f},
      {"sensitive, short trail", 1.0f, 0.5f, 1.0f},
      {"cold: no raw motion, trail still fades", 0.6f, 0.9f, 0.0f},
  };
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Picture twice the field size so the four sub-samples fall on texel centres.
  Image input(2 * kW + 6, 2 * kH + 2, {1, 1, 1, 1});
  for (int y = 0; y < 2 * kH; ++y) {
    for (int x = 0; x < 2 * kW; ++x) {
      const float a = unit(rng);
      input.Set(x, y, {unit(rng) * a, unit(rng) * a, unit(rng) * a, a});
    }
  }
  input = input.QuantizedTo(GL_RGBA8);
  const float maxU = 2.0f * kW / input.Width(), maxV = 2.0f * kH / input.Height();
  Image prev(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) prev.Set(x, y, {unit(rng), unit(rng), unit(rng) * 0.6f, 1});
  }
  prev = prev.QuantizedTo(GL_RGBA16F);
  const zultest::Texture inputTex(input, GL_RGBA8);
  const zultest::Texture prevTex(prev, GL_RGBA16F);
  const auto tol = zultest::ToleranceFor(GL_RGBA16F);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zultest::Target out(kW, kH, GL_RGBA16F);
    ASSERT_TRUE(zultest::RunPass(program_, out,
                                 {{"inputTexture", inputTex.Id()}, {"prevTex", prevTex.Id()}},
                                 {{"maxUV", maxU, maxV},
                                  {"fieldTexel", 1.0f / kW, 1.0f / kH},
                                  {"sens", c.sens},
                                  {"decay", c.decay},
                                  {"warm", c.warm}}));
    const Image got = out.Read();
    EXPECT_TRUE(zultest::ImagesNear(got,
                                    MotionPass(input, maxU, maxV, prev, c.sens, c.decay, c.warm),
                                    tol.absTol, 4 * tol.relTol));
    if (c.warm == 0.0f) {
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) ASSERT_EQ(got.At(x, y).g, 0.0f) << x << ", " << y;
      }
    }
  }
}

}  // namespace
