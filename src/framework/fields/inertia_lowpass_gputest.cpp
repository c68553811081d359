// Inertia low-pass: a weighted disc mean of the spring displacement (physics ba).
#include <cmath>

#include "support/gl_test.h"
#include "zul_glsl.h"

namespace {

using zultest::Image;
using zultest::Vec4;

// The expected picture, worked out on the CPU: nine samples of `phys` around each texel, of which
// only b and a are used, so a pass that lets the velocity in r and g leak through fails.
Image LowPass(const Image& phys, float aspYX) {
  Image out(phys.Width(), phys.Height());
  for (int y = 0; y < phys.Height(); ++y) {
    for (int x = 0; x < phys.Width(); ++x) {
      float sx = 0, sy = 0;
      for (int k = 0; k <= 8; ++k) {
        // Each tap turns about 137.5 degrees further, and the square root in the radius spreads
        // the taps evenly over the disc's area: k = 2 lies at 0.02, k = 8 at the full 0.04.
        const float angle = 2.39996f * k;
        const float radius = k == 0 ? 0.0f : 0.04f * std::sqrt(k / 8.0f);
        const float weight = k == 0 ? 2.0f : 1.0f;
        // The radius is a share of the picture height, so only the u offset is scaled: at 16:9,
        // 0.04 becomes 0.0225 of the width. Clamping makes taps beyond an edge read the border.
        const Vec4 s =
            phys.Sample(zultest::Clamp(out.U(x) + std::cos(angle) * radius * aspYX, 0, 1),
                        zultest::Clamp(out.V(y) + std::sin(angle) * radius, 0, 1));
        sx += s.b * weight;
        sy += s.a * weight;
      }
      // The weights add up to 2 + 8 × 1 = 10, so a uniform field comes back unchanged.
      out.Set(x, y, {sx / 10.0f, sy / 10.0f, 0.0f, 1.0f});
    }
  }
  return out;
}

class InertiaLowpassPassTest : public zultest::GpuTest {
 protected:
  zultest::Program program_{zul::glsl::inertia_lowpass_frag};
};

TEST_F(InertiaLowpassPassTest, AveragesDisplacementOverADisc) {
  constexpr int kW = 48, kH = 27;
  // A displacement that varies in both directions (and a velocity that must be ignored).
  Image varying(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float u = varying.U(x), v = varying.V(y);
      varying.Set(x, y, {0.7f, -0.4f, 0.06f * std::sin(9.0f * u) * v, -0.05f * u * u + 0.02f * v});
    }
  }
  struct Case {
    const char* name;
    Image phys;
    float aspYX;
    bool uniform;
  };
  const Case cases[] = {
      {"uniform displacement comes back, 16:9", Image(kW, kH, {0.5f, 0.5f, 0.03f, -0.02f}),
       1080.0f / 1920.0f, true},
      {"uniform displacement comes back, portrait", Image(kW, kH, {-1.0f, 0.0f, -0.08f, 0.08f}),
       1920.0f / 1080.0f, true},
      {"varying displacement, 16:9", varying, 1080.0f / 1920.0f, false},
      {"varying displacement, square", varying, 1.0f, false},
  };
  const auto tol = zultest::ToleranceFor(GL_RGBA16F);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rounded to half floats first, so that LowPass reads the values the texture holds and storage
    // rounding does not count as an error of the pass.
    const Image phys = c.phys.QuantizedTo(GL_RGBA16F);
    const zultest::Texture physTex(phys, GL_RGBA16F);
    zultest::Target out(kW, kH, GL_RGBA16F);
    ASSERT_TRUE(zultest::RunPass(program_, out, {{"physTex", physTex.Id()}}, {{"aspYX", c.aspYX}}));
    const Image got = out.Read();
    EXPECT_TRUE(zultest::ImagesNear(got, LowPass(phys, c.aspYX), tol.absTol, tol.relTol));
    // The mean of equal values is that value whatever the taps, so this check does not depend on
    // LowPass being right.
    if (c.uniform) {
      const Vec4 d = phys.At(0, 0);
      EXPECT_TRUE(
          zultest::ImagesNear(got, Image(kW, kH, {d.b, d.a, 0, 1}), tol.absTol, tol.relTol));
    }
  }
}

}  // namespace
