// The ripple's main program on the GPU, with the blob uniforms set by hand and compared with a
// CPU computation of its rings (Distort 0, so no displacement is involved in the reference).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effects/ripple/qira_ripple.h"
#include "kit/plugin.h"
#include "kit/shader.h"
#include "support/gl_test.h"

namespace zul {
namespace {

using zultest::Binding;
using zultest::Image;
using zultest::Uniform;
using zultest::Vec4;

constexpr int kW = 64;
constexpr int kH = 36;

struct Blob {
  float box[4];
  float info[4];  // alpha, id, area, age
};

struct Settings {
  float speed = 1, rings = 5, radius = 0.35f, hue = 0.5f, rainbow = 0.6f, distort = 0, dim = 0.2f,
        mix = 1, time = 2.0f;
  int blobCount = 0;
  std::vector<Blob> blobs;
};

float Smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

float Fract(float x) { return x - std::floor(x); }

void HueRGB(float h, float sat, float rgb[3]) {
  const float offsets[3] = {0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
  for (int c = 0; c < 3; ++c) {
    const float p = std::fabs(Fract(Fract(h) + offsets[c]) * 6.0f - 3.0f);
    rgb[c] = 1.0f * ((1.0f - sat) + std::clamp(p - 1.0f, 0.0f, 1.0f) * sat);
  }
}

// The ripple's main for one pixel, without displacement (Distort 0), Volume_3D 0, Studio_3D 0.
Vec4 Expected(const Settings& s, const Vec4& in, float u, float v) {
  const float aspect = static_cast<float>(kW) / static_cast<float>(kH);
  const float px = u * aspect, py = v;
  float rc[3] = {0, 0, 0};
  float ra = 0;
  const int n = std::min(s.blobCount, 16);
  for (int i = 0; i < n; ++i) {
    const Blob& b = s.blobs[static_cast<size_t>(i)];
    const float cx = (b.box[0] + b.box[2]) * 0.5f * aspect, cy = (b.box[1] + b.box[3]) * 0.5f;
    const float r = std::hypot(px - cx, py - cy);
    if (r > s.radius) continue;
    const float id = b.info[1];
    const float ph = r * s.rings * 18.0f - s.time * s.speed * 6.0f - id;
    const float env = (1 - r / s.radius) * Smoothstep(0.0f, 0.03f, r) * b.info[0];
    const float ring = Smoothstep(0.55f, 1.0f, std::sin(ph)) * env * 1.4f;
    float hue[3];
    HueRGB(s.hue + r * 2.0f * s.rainbow + id * 0.13f, 0.75f, hue);
    for (int c = 0; c < 3; ++c) rc[c] += hue[c] * ring;
    ra = std::max(ra, ring);
  }
  const float a = in.a;
  const float straight[3] = {a > 1e-4f ? in.r / a : 0, a > 1e-4f ? in.g / a : 0,
                             a > 1e-4f ? in.b / a : 0};
  const float alpha = std::clamp(std::max(a, std::clamp(ra, 0.0f, 1.0f)), 0.0f, 1.0f);
  float col[3];
  for (int c = 0; c < 3; ++c) {
    const float fx = std::clamp(straight[c] * (1 - s.dim) + rc[c], 0.0f, 1.0f);
    col[c] = straight[c] + (fx - straight[c]) * s.mix;
  }
  const float aa = a + (alpha - a) * s.mix;
  Vec4 out{col[0] * aa, col[1] * aa, col[2] * aa, aa};
  out.r = std::min(std::clamp(out.r, 0.0f, 1.0f), aa);
  out.g = std::min(std::clamp(out.g, 0.0f, 1.0f), aa);
  out.b = std::min(std::clamp(out.b, 0.0f, 1.0f), aa);
  return out;
}

class RippleShaderGpuTest : public zultest::GpuTest {
 protected:
  RippleShaderGpuTest()
      : program_(kit::kEffectVertexShader, kit::KitShaderHeader(ripple_.Params()) + ripple_.FragmentCode()),
        zero_(Image(4, 4, Vec4{0, 0, 0, 0}), GL_RGBA16F) {}

  Image Render(const Settings& s, const zultest::Texture& input) {
    std::vector<float> box(64, 0.0f), info(64, 0.0f);
    for (size_t i = 0; i < s.blobs.size() && i < 16; ++i) {
      std::copy(s.blobs[i].box, s.blobs[i].box + 4, box.begin() + static_cast<long>(i * 4));
      std::copy(s.blobs[i].info, s.blobs[i].info + 4, info.begin() + static_cast<long>(i * 4));
    }
    zultest::Target target(kW, kH, GL_RGBA32F);
    EXPECT_TRUE(zultest::RunPass(
        program_, target,
        {Binding{"inputTexture", input.Id()}, Binding{"maskField", zero_.Id()},
         Binding{"physField", zero_.Id()}, Binding{"motionField", zero_.Id()}},
        {Uniform("resolution", kW, kH), Uniform("time", s.time), Uniform("maxUV", 1.0f, 1.0f),
         Uniform("fieldTexel", 1.0f / 480.0f, 1.0f / 270.0f), Uniform("Speed", s.speed),
         Uniform("Rings", s.rings), Uniform("Radius", s.radius), Uniform("Hue", s.hue),
         Uniform("Rainbow", s.rainbow), Uniform("Distort", s.distort), Uniform("Dim", s.dim),
         Uniform("Volume_3D", 0.0f), Uniform("Mix", s.mix), Uniform("Studio_3D", 0.0f),
         Uniform("Inertia", 0.0f), Uniform("Scope", 1.0f), Uniform("fxInertiaPre", 0.0f),
         Uniform::Array("blobBox", 4, box), Uniform::Array("blobInfo", 4, info),
         Uniform::Int("blobCount", s.blobCount)},
        zultest::Names::kMayBeMissing));
    return target.Read();
  }

  // Largest difference from the CPU reference over the picture.
  float Worst(const Settings& s, const Image& in, const Image& out) {
    float worst = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const Vec4 want = Expected(s, in.At(x, y), (x + 0.5f) / kW, (y + 0.5f) / kH);
        const Vec4 got = out.At(x, y);
        for (int c = 0; c < 4; ++c) {
          worst = std::max(worst, std::fabs(zultest::Channel(got, c) - zultest::Channel(want, c)));
        }
      }
    }
    return worst;
  }

  QIRA_Ripple ripple_;
  zultest::Program program_;
  zultest::Texture zero_;
};

// A picture with colour, partial and zero coverage.
Image Picture() {
  Image img(kW, kH, Vec4{0, 0, 0, 0});
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float a = x < kW / 4 ? 0.0f : (x < kW / 2 ? 0.5f : 1.0f);
      img.Set(x, y, Vec4{0.7f * a, (0.2f + 0.6f * y / kH) * a, 0.4f * a, a});
    }
  }
  return img;
}

Blob MakeBlob(float cx, float cy, float half, float alpha, float id) {
  return Blob{{cx - half, cy - half, cx + half, cy + half}, {alpha, id, 0.01f, 1.0f}};
}

TEST_F(RippleShaderGpuTest, RingsMatchTheReference) {
  ASSERT_TRUE(program_.Ok()) << program_.Log();
  const Image in = Picture();
  const zultest::Texture input(in, GL_RGBA32F);
  Settings none;
  Settings one;
  one.blobCount = 1;
  one.blobs.push_back(MakeBlob(0.5f, 0.5f, 0.1f, 1.0f, 1.0f));
  Settings two = one;
  two.blobCount = 2;
  two.blobs.push_back(MakeBlob(0.2f, 0.3f, 0.05f, 0.6f, 7.0f));
  Settings mixHalf = two;
  mixHalf.mix = 0.5f;
  Settings mixZero = two;
  mixZero.mix = 0.0f;
  Settings wide = two;
  wide.radius = 1.0f;
  wide.rings = 15;
  wide.rainbow = 1;
  struct Case {
    const char* what;
    const Settings* s;
  } cases[] = {{"no blobs", &none},     {"one blob", &one},  {"two blobs", &two},
               {"mix 0.5", &mixHalf},   {"mix 0", &mixZero}, {"wide dense rings", &wide}};
  for (const Case& c : cases) {
    EXPECT_LT(Worst(*c.s, in, Render(*c.s, input)), 2e-3f) << c.what;
  }
}

TEST_F(RippleShaderGpuTest, NoColourBeyondRadiusAndTransparentAreasShowTheRings) {
  const Image in = Picture();
  const zultest::Texture input(in, GL_RGBA32F);
  Settings s;
  s.blobCount = 1;
  s.blobs.push_back(MakeBlob(0.25f, 0.5f, 0.05f, 1.0f, 3.0f));  // over the transparent left quarter
  s.dim = 0;
  const Image out = Render(s, input);
  const float aspect = static_cast<float>(kW) / kH;
  int shown = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float r = std::hypot(((x + 0.5f) / kW - 0.25f) * aspect, (y + 0.5f) / kH - 0.5f);
      const Vec4 got = out.At(x, y), src = in.At(x, y);
      if (r > s.radius) {
        EXPECT_NEAR(got.r, src.r, 1e-4f) << x << "," << y;
        EXPECT_NEAR(got.a, src.a, 1e-4f) << x << "," << y;
      } else if (src.a == 0.0f && got.a > 0.05f) {
        ++shown;
      }
    }
  }
  EXPECT_GT(shown, 20);
}

TEST_F(RippleShaderGpuTest, SpeedZeroStandsStillAndAtMostSixteenBlobsAreRead) {
  const Image in = Picture();
  const zultest::Texture input(in, GL_RGBA32F);
  Settings still;
  still.speed = 0;
  still.blobCount = 1;
  still.blobs.push_back(MakeBlob(0.6f, 0.5f, 0.1f, 1.0f, 2.0f));
  Settings later = still;
  later.time = 7.3f;
  const Image a = Render(still, input), b = Render(later, input);
  EXPECT_EQ(a.Data(), b.Data());

  // A count past the array reads sixteen entries, the same as a count of sixteen.
  Settings sixteen;
  for (int i = 0; i < 16; ++i) sixteen.blobs.push_back(MakeBlob(0.05f + 0.06f * i, 0.5f, 0.02f, 1.0f, i + 1.0f));
  sixteen.blobCount = 16;
  Settings tooMany = sixteen;
  tooMany.blobCount = 1000;
  EXPECT_LT(Worst(sixteen, in, Render(tooMany, input)), 2e-3f);
}

}  // namespace
}  // namespace zul
