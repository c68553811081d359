// Mask pass against a CPU computation of its formula.
#include <cmath>
#include <random>
#include <string>

#include "support/gl_test.h"
#include "zul_glsl.h"

namespace {

using zultest::Image;
using zultest::Vec4;

float Luma(float r, float g, float b) {
  return 0.299f * r + 0.587f * g + 0.114f * b;
}

// One field texel of the mask pass, computed on the CPU from the input image.
Vec4 MaskTexel(const Image& input, float u, float v, float fieldTexelX, float fieldTexelY,
               float maxU, float maxV, float maskMode, float lumaKey) {
  const float ox = fieldTexelX * 0.25f, oy = fieldTexelY * 0.25f;
  const float taps[4][2] = {{-ox, -oy}, {ox, -oy}, {-ox, oy}, {ox, oy}};
  const int mode = static_cast<int>(maskMode + 0.5f);
  float m = 0, l = 0;
  for (const auto& t : taps) {
    const float qu = zultest::Clamp(u + t[0], 0, 1) * maxU;
    const float qv = zultest::Clamp(v + t[1], 0, 1) * maxV;
    const Vec4 texel = input.Sample(qu, qv);
    const float y =
        texel.a > 0.0001f ? Luma(texel.r / texel.a, texel.g / texel.a, texel.b / texel.a) : 0.0f;
    float sample = 1.0f;
    if (mode == 0) sample = texel.a;
    if (mode == 1) {
      sample = zultest::Smoothstep(lumaKey - 0.04f, lumaKey + 0.04f, y) *
               (texel.a >= 0.0001f ? 1.0f : 0.0f);
    }
    m += sample;
    l += y * texel.a;
  }
  return {m * 0.25f, 0, 0, l * 0.25f};
}

class MaskPassTest : public zultest::GpuTest {
 protected:
  zultest::Program program_{zul::glsl::mask_frag};
  static constexpr int kFieldW = 16;
  static constexpr int kFieldH = 8;
};

// Uniform inputs: every field texel sees four identical taps, so r and a are known exactly.
TEST_F(MaskPassTest, ModesOnUniformInput) {
  struct Case {
    const char* name;
    float maskMode;
    float lumaKey;
    float r, g, b, alpha;  // straight colour and alpha of the input
    float wantMask;
    float wantLuma;  // a channel: straight luma x alpha
  };
  const Case cases[] = {
      {"alpha mode takes alpha", 0, 0.12f, 0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0.3f},
      {"opaque input is all person", 0, 0.12f, 0.2f, 0.7f, 0.1f, 1.0f, 1.0f,
       Luma(0.2f, 0.7f, 0.1f)},
      {"blue weighs 0.114", 0, 0.12f, 0, 0, 1, 1.0f, 1.0f, 0.114f},
      {"luma key: at the lower edge", 1, 0.12f, 0.08f, 0.08f, 0.08f, 1.0f, 0.0f, 0.08f},
      {"luma key: below the ramp", 1, 0.12f, 0.03f, 0.03f, 0.03f, 1.0f, 0.0f, 0.03f},
      {"luma key: at the upper edge", 1, 0.12f, 0.16f, 0.16f, 0.16f, 1.0f, 1.0f, 0.16f},
      {"luma key: middle of the ramp", 1, 0.12f, 0.12f, 0.12f, 0.12f, 1.0f, 0.5f, 0.12f},
      {"luma key: quarter of the ramp", 1, 0.12f, 0.1f, 0.1f, 0.1f, 1.0f, 0.15625f, 0.1f},
      {"luma key uses straight colour", 1, 0.12f, 0.5f, 0.5f, 0.5f, 0.25f, 1.0f, 0.125f},
      {"luma key: transparent gives 0", 1, 0.12f, 0.9f, 0.9f, 0.9f, 0.0f, 0.0f, 0.0f},
      // With a key this low even black is partly person, but transparent texels still count 0.
      {"low key: opaque black", 1, 0.02f, 0, 0, 0, 1.0f, zultest::Smoothstep(-0.02f, 0.06f, 0.0f),
       0.0f},
      {"low key: transparent", 1, 0.02f, 0, 0, 0, 0.0f, 0.0f, 0.0f},
      {"luma key: red weighs 0.299", 1, 0.30f, 1, 0, 0, 1.0f,
       zultest::Smoothstep(0.26f, 0.34f, 0.299f), 0.299f},
      {"luma key: green weighs 0.587", 1, 0.6f, 0, 1, 0, 1.0f,
       zultest::Smoothstep(0.56f, 0.64f, 0.587f), 0.587f},
      {"mode rounds to nearest (0.6 is luma key)", 0.6f, 0.12f, 0.03f, 0.03f, 0.03f, 1.0f, 0.0f,
       0.03f},
      {"full frame over transparent input", 2, 0.12f, 0.4f, 0.4f, 0.4f, 0.0f, 1.0f, 0.0f},
      {"full frame over half alpha", 2, 0.12f, 0.4f, 0.4f, 0.4f, 0.5f, 1.0f, 0.2f},
  };
  zultest::Target field(kFieldW, kFieldH, GL_RGBA16F);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image input(8, 8, {c.r * c.alpha, c.g * c.alpha, c.b * c.alpha, c.alpha});
    const zultest::Texture texture(input, GL_RGBA32F);
    ASSERT_TRUE(zultest::RunPass(program_, field, {{"inputTexture", texture.Id()}},
                                 {{"maxUV", 1.0f, 1.0f},
                                  {"fieldTexel", 1.0f / kFieldW, 1.0f / kFieldH},
                                  {"maskMode", c.maskMode},
                                  {"lumaKey", c.lumaKey}}));
    const Image want(kFieldW, kFieldH, {c.wantMask, 0, 0, c.wantLuma});
    const auto tol = zultest::ToleranceFor(GL_RGBA16F);
    EXPECT_TRUE(zultest::ImagesNear(field.Read(), want, tol.absTol, tol.relTol));
  }
}

// A textured picture in the lower-left part of a larger texture (maxUV < 1), with opaque
// red beyond the picture: the four sub-samples must stay inside the picture and average it.
TEST_F(MaskPassTest, SubSamplesOfAPictureInALargerTexture) {
  // The picture is twice the field size, so each sub-sample lands on a texel centre.
  const int pictureW = 2 * kFieldW, pictureH = 2 * kFieldH;
  const int textureW = pictureW + 7, textureH = pictureH + 5;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Image input(textureW, textureH, {1, 0, 0, 1});
  for (int y = 0; y < pictureH; ++y) {
    for (int x = 0; x < pictureW; ++x) {
      // Some fully transparent texels, the rest with a luma spread around the key.
      const float alpha = unit(rng) < 0.2f ? 0.0f : unit(rng);
      const float grey = 0.05f + 0.15f * unit(rng);
      input.Set(x, y, {grey * alpha, grey * 0.9f * alpha, grey * 1.1f * alpha, alpha});
    }
  }
  input = input.QuantizedTo(GL_RGBA8);  // a host texture is RGBA8
  const zultest::Texture texture(input, GL_RGBA8);
  const float maxU = static_cast<float>(pictureW) / textureW;
  const float maxV = static_cast<float>(pictureH) / textureH;
  const float ftx = 1.0f / kFieldW, fty = 1.0f / kFieldH;

  for (float mode : {0.0f, 1.0f}) {
    SCOPED_TRACE("maskMode " + std::to_string(mode));
    zultest::Target field(kFieldW, kFieldH, GL_RGBA16F);
    ASSERT_TRUE(zultest::RunPass(
        program_, field, {{"inputTexture", texture.Id()}},
        {{"maxUV", maxU, maxV}, {"fieldTexel", ftx, fty}, {"maskMode", mode}, {"lumaKey", 0.12f}}));
    Image want(kFieldW, kFieldH);
    for (int y = 0; y < kFieldH; ++y) {
      for (int x = 0; x < kFieldW; ++x) {
        want.Set(x, y, MaskTexel(input, want.U(x), want.V(y), ftx, fty, maxU, maxV, mode, 0.12f));
      }
    }
    // The luma key divides by small alphas, so allow a little more than half-float rounding.
    EXPECT_TRUE(zultest::ImagesNear(field.Read(), want, 2e-3f, 2e-3f));
  }
}

}  // namespace
