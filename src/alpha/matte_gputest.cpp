// The matte's passes against CPU references, fed synthetic masks (no network): temporal
// smoothing, Grow, the guided filter's coefficients, and the output pass, whose alpha at the
// plain setting is exactly the mask upsampled bilinearly and cut at the threshold.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "alpha/alpha_controls.h"
#include "alpha/matte.h"
#include "kit/plugin.h"
#include "kit/screen_quad.h"
#include "support/gl_test.h"
#include "zul_glsl.h"

namespace zul::alpha {
namespace {

using zultest::Image;
using zultest::ToHalfPrecision;
using zultest::Vec4;

// Controls at the plain setting: hard cut at 0.5, nothing grown, refined or smoothed.
AlphaControls Plain() {
  AlphaControls c;
  c.softness = 0.0f;
  c.refine = 0.0f;
  c.smooth = 0.0f;
  return c;
}

// A smooth synthetic mask with values across 0..1: a soft disc and a ramp.
Image SyntheticMask(int w, int h, float cx, float cy) {
  Image m(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dx = m.U(x) - cx;
      const float dy = m.V(y) - cy;
      const float disc = 1.0f - std::sqrt(dx * dx + dy * dy) * 3.0f;
      const float v = std::clamp(disc + 0.3f * m.U(x), 0.0f, 1.0f);
      m.Set(x, y, {v, 0.0f, 0.0f, 1.0f});
    }
  }
  return m.QuantizedTo(GL_RGBA16F);
}

Image Red(const Image& full) {
  Image out(full.Width(), full.Height());
  for (int y = 0; y < full.Height(); ++y) {
    for (int x = 0; x < full.Width(); ++x) out.Set(x, y, {full.At(x, y).r, 0, 0, 0});
  }
  return out;
}

class MatteGpuTest : public zultest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_TRUE(quad_.Initialise());
    ASSERT_TRUE(passes_.Build());
  }
  void TearDown() override {
    passes_.Release();
    quad_.Release();
    GpuTest::TearDown();
  }
  MatteFrame FrameOf(const zultest::Texture& input, const zultest::Texture& mask,
                     const AlphaControls& c) const {
    MatteFrame f;
    f.input = input.Id();
    f.mask = mask.Id();
    f.maskWidth = mask.Width();
    f.maskHeight = mask.Height();
    f.outputWidth = input.Width();
    f.outputHeight = input.Height();
    f.controls = c;
    return f;
  }
  Image ReadMask(const MatteFrame& f) const {
    return Red(zultest::ReadTexture(passes_.Mask(), f.maskWidth, f.maskHeight));
  }

  kit::ScreenQuad quad_;
  MattePasses passes_;
};

TEST_F(MatteGpuTest, TemporalSmoothingKeepsFlickerAndFollowsMovement) {
  const int w = 24, h = 16;
  const zultest::Texture input(Image(w, h, {0.5f, 0.5f, 0.5f, 1.0f}), GL_RGBA8);
  Image first(w, h), second(w, h);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float a = x < w / 2 ? 0.8f : 0.1f;
      // Left: flicker of 0.02; right third: a body moved in; one texel not a number.
      float b = x < w / 2 ? 0.78f : (x > 2 * w / 3 ? 0.95f : 0.1f + 0.01f * static_cast<float>(y));
      if (x == 3 && y == 3) b = nan;
      first.Set(x, y, {a, 0, 0, 1});
      second.Set(x, y, {b, 0, 0, 1});
    }
  }
  first = first.QuantizedTo(GL_RGBA16F);
  second = second.QuantizedTo(GL_RGBA16F);
  for (const float smooth : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE("Smooth " + std::to_string(smooth));
    AlphaControls c = Plain();
    c.smooth = smooth;
    const zultest::Texture m1(first, GL_RGBA16F), m2(second, GL_RGBA16F);
    ASSERT_TRUE(passes_.Run(FrameOf(input, m1, c), quad_));
    // The first frame has no history: the mask as it is.
    EXPECT_TRUE(zultest::ImagesNear(ReadMask(FrameOf(input, m1, c)), Red(first), 0, 0, "r"));
    ASSERT_TRUE(passes_.Run(FrameOf(input, m2, c), quad_));
    Image want(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float now = second.At(x, y).r;
        if (!std::isfinite(now)) now = 0.0f;
        const float last = first.At(x, y).r;
        const float keep = TemporalKeep(smooth, now - last);
        want.Set(x, y, {ToHalfPrecision(now + (last - now) * keep), 0, 0, 0});
      }
    }
    const float tol = smooth == 0.0f ? 0.0f : 1e-3f;
    EXPECT_TRUE(zultest::ImagesNear(ReadMask(FrameOf(input, m2, c)), want, tol, 0, "r"));
    passes_.Release();
    ASSERT_TRUE(passes_.Build());
  }
}

// One direction of Grow on the CPU: the window's extreme, its next ring blended in by the
// reach's fraction, the edge texels repeated beyond the mask.
Image GrowAlong(const Image& in, bool across, float reach, bool growing) {
  Image out(in.Width(), in.Height());
  const int whole = static_cast<int>(std::floor(reach));
  const float fraction = reach - static_cast<float>(whole);
  const auto pick = [growing](float a, float b) {
    return growing ? std::max(a, b) : std::min(a, b);
  };
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) {
      const auto at = [&](int i) {
        const int xx = std::clamp(across ? x + i : x, 0, in.Width() - 1);
        const int yy = std::clamp(across ? y : y + i, 0, in.Height() - 1);
        return in.At(xx, yy).r;
      };
      float inner = at(0);
      for (int i = 1; i <= whole; ++i) inner = pick(inner, pick(at(-i), at(i)));
      const float outer = pick(inner, pick(at(-whole - 1), at(whole + 1)));
      out.Set(x, y, {ToHalfPrecision(inner + (outer - inner) * fraction), 0, 0, 0});
    }
  }
  return out;
}

TEST_F(MatteGpuTest, GrowMovesTheMatteOutAndInByItsReach) {
  const int outW = 200, outH = 100;
  const Image maskImage = SyntheticMask(64, 48, 0.5f, 0.5f);
  const zultest::Texture input(Image(outW, outH, {0.5f, 0.5f, 0.5f, 1.0f}), GL_RGBA8);
  const zultest::Texture mask(maskImage, GL_RGBA16F);
  for (const float grow : {1.0f, -0.7f, 0.3f}) {
    SCOPED_TRACE("Grow " + std::to_string(grow));
    AlphaControls c = Plain();
    c.grow = grow;
    c.zoom = 4.0f;
    c.region = RegionFor(4.0f, 0.5f, 0.5f);
    const MatteFrame f = FrameOf(input, mask, c);
    ASSERT_TRUE(passes_.Run(f, quad_));
    const GrowReach reach = GrowReachFor(grow, 4.0f, 64, 48, outW, outH);
    const Image want =
        GrowAlong(GrowAlong(maskImage, true, reach.x, grow > 0), false, reach.y, grow > 0);
    EXPECT_TRUE(zultest::ImagesNear(ReadMask(f), want, 2e-3f, 0, "r"));
  }
}

// The guided filter on the CPU, step by step as the passes run it, each result rounded to the
// working targets' half floats.
Image BoxAlong(const Image& in, bool across, int radius) {
  Image out(in.Width(), in.Height());
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) {
      Vec4 sum{};
      for (int i = -radius; i <= radius; ++i) {
        const int xx = std::clamp(across ? x + i : x, 0, in.Width() - 1);
        const int yy = std::clamp(across ? y : y + i, 0, in.Height() - 1);
        sum = sum + in.At(xx, yy);
      }
      out.Set(x, y, sum * (1.0f / static_cast<float>(2 * radius + 1)));
    }
  }
  return out.QuantizedTo(GL_RGBA16F);
}

float Luma(const Vec4& c) {
  return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

TEST_F(MatteGpuTest, GuidedFilterCoefficientsMatchTheReference) {
  const int w = 96, h = 64;  // below the working size's limit: the filter runs at this size
  Image picture(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // A bright figure on a darker, textured background.
      const float dx = picture.U(x) - 0.45f, dy = picture.V(y) - 0.5f;
      const bool figure = dx * dx + dy * dy < 0.06f;
      const float v = figure ? 0.85f : 0.2f + 0.1f * static_cast<float>((x * 7 + y * 3) % 5) / 4.0f;
      picture.Set(x, y, {v, v * 0.9f, v * 0.8f, 1.0f});
    }
  }
  picture = picture.QuantizedTo(GL_RGBA8);
  const Image maskImage = SyntheticMask(32, 24, 0.5f, 0.5f);
  const zultest::Texture input(picture, GL_RGBA8);
  const zultest::Texture mask(maskImage, GL_RGBA16F);
  AlphaControls c = Plain();
  c.refine = 0.8f;
  const MatteFrame f = FrameOf(input, mask, c);
  ASSERT_TRUE(passes_.Run(f, quad_));
  ASSERT_NE(passes_.Guide(), 0u);

  Image prep(w, h);
  const float q = 0.25f / static_cast<float>(w), qv = 0.25f / static_cast<float>(h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = prep.U(x), v = prep.V(y);
      const float i =
          0.25f * (Luma(picture.Sample(u - q, v - qv)) + Luma(picture.Sample(u + q, v - qv)) +
                   Luma(picture.Sample(u - q, v + qv)) + Luma(picture.Sample(u + q, v + qv)));
      const float p = maskImage.Sample(u, v).r;
      prep.Set(x, y, {i, p, i * i, i * p});
    }
  }
  const int r = kGuideRadius;
  const Image means = BoxAlong(BoxAlong(prep.QuantizedTo(GL_RGBA16F), true, r), false, r);
  Image coef(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Vec4 m = means.At(x, y);
      const float variance = std::max(m.b - m.r * m.r, 0.0f);
      const float a = (m.a - m.r * m.g) / (variance + kGuideEpsilon);
      coef.Set(x, y, {a, m.g - a * m.r, 0.0f, 1.0f});
    }
  }
  const Image want = BoxAlong(BoxAlong(coef.QuantizedTo(GL_RGBA16F), true, r), false, r);
  const Image got = zultest::ReadTexture(passes_.Guide(), w, h);
  // The fitted matte a * I + b, which is what the output pass uses, within a few half-float
  // steps of the coefficients' rounding.
  double worst = 0.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float i = Luma(picture.At(x, y));
      const float fitGot = got.At(x, y).r * i + got.At(x, y).g;
      const float fitWant = want.At(x, y).r * i + want.At(x, y).g;
      worst = std::max(worst, static_cast<double>(std::fabs(fitGot - fitWant)));
    }
  }
  EXPECT_LT(worst, 0.02) << "largest difference of the fitted matte";
}

// The output pass as the plug-in builds it: the kit's header with Zul Alpha's parameters, then
// alpha_output.frag.
class OutputPassTest : public MatteGpuTest {
 protected:
  static std::string Text() {
    kit::ParamList params;
    AddAlphaParams(params);
    return kit::KitShaderHeader(params) + glsl::alpha_output_frag;
  }
  ::testing::AssertionResult Draw(const zultest::Target& out, GLuint input, GLuint mask,
                                  GLuint guide, const AlphaControls& c) {
    const Ramp ramp = RampFor(c.threshold, c.softness);
    const Region& r = c.region;
    return zultest::RunPass(
        program_, out, {{"inputTexture", input}, {"maskTexture", mask}, {"guideTexture", guide}},
        {{"maxUV", 1.0f, 1.0f},
         {"region", r.x0, r.y0, r.x1, r.y1},
         {"rampLow", ramp.low},
         {"rampHigh", ramp.high},
         {"refine", guide != 0 ? c.refine : 0.0f},
         {"invertMatte", c.invert ? 1.0f : 0.0f},
         zultest::Uniform::Int("outputMode", static_cast<int>(c.output))},
        zultest::Names::kMayBeMissing);
  }
  zultest::Program program_{kit::kEffectVertexShader, Text()};
};

TEST_F(OutputPassTest, PlainSettingIsTheMaskUpsampledBilinearlyAndCutAtTheThreshold) {
  ASSERT_TRUE(program_.Ok()) << program_.Log();
  const int w = 97, h = 61;  // no whole ratio to the mask's size
  const Image maskImage = SyntheticMask(32, 24, 0.4f, 0.55f);
  const zultest::Texture input(Image(w, h, {1, 1, 1, 1}), GL_RGBA8);
  const zultest::Texture mask(maskImage, GL_RGBA16F);
  // Through the matte's passes at the plain setting (they must leave the mask as it is), then
  // the output pass.
  const AlphaControls c = Plain();
  const MatteFrame f = FrameOf(input, mask, c);
  ASSERT_TRUE(passes_.Run(f, quad_));
  ASSERT_EQ(passes_.Guide(), 0u);
  zultest::Target out(w, h, GL_RGBA32F);
  ASSERT_TRUE(Draw(out, input.Id(), passes_.Mask(), passes_.Guide(), c));
  const Image got = out.Read();
  int compared = 0, wrong = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float p = maskImage.Sample(got.U(x), got.V(y)).r;
      // Where the bilinear weights' rounding could decide, the driver may go either way.
      if (std::fabs(p - 0.5f) < 4e-3f) continue;
      ++compared;
      const float want = p >= 0.5f ? 1.0f : 0.0f;
      if (got.At(x, y).a != want || got.At(x, y).r != want) ++wrong;
    }
  }
  EXPECT_GT(compared, w * h * 9 / 10);
  EXPECT_EQ(wrong, 0) << "of " << compared << " pixels";
}

TEST_F(OutputPassTest, ModesRegionAndInvert) {
  ASSERT_TRUE(program_.Ok()) << program_.Log();
  const int w = 40, h = 20;
  // The mask: 1 on the left half of the region, 0 on the right.
  Image maskImage(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) maskImage.Set(x, y, {x < 4 ? 1.0f : 0.0f, 0, 0, 1});
  }
  const zultest::Texture mask(maskImage, GL_RGBA16F);
  const Vec4 colour{0.6f, 0.4f, 0.2f, 0.8f};
  const zultest::Texture input(Image(w, h, colour), GL_RGBA32F);
  struct Case {
    const char* name;
    OutputMode mode;
    bool invert;
    float zoom;
    Vec4 person, background, outside;  // left of the region, right of it, outside it
  } cases[] = {
      {"cut-out", OutputMode::kCutOut, false, 1.0f, {0.6f, 0.4f, 0.2f, 0.8f}, {0, 0, 0, 0}, {}},
      {"matte", OutputMode::kMatte, false, 1.0f, {1, 1, 1, 1}, {0, 0, 0, 1}, {}},
      {"inverted cut-out",
       OutputMode::kCutOut,
       true,
       1.0f,
       {0, 0, 0, 0},
       {0.6f, 0.4f, 0.2f, 0.8f},
       {}},
      {"zoomed matte", OutputMode::kMatte, false, 2.0f, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {"zoomed, inverted",
       OutputMode::kMatte,
       true,
       2.0f,
       {0, 0, 0, 1},
       {1, 1, 1, 1},
       {1, 1, 1, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AlphaControls c = Plain();
    c.output = k.mode;
    c.invert = k.invert;
    c.zoom = k.zoom;
    c.region = RegionFor(k.zoom, 0.5f, 0.5f);
    zultest::Target out(w, h, GL_RGBA32F);
    ASSERT_TRUE(Draw(out, input.Id(), mask.Id(), 0, c));
    const Image got = out.Read();
    const auto near = [](Vec4 a, Vec4 b) {
      return std::fabs(a.r - b.r) < 1e-5f && std::fabs(a.g - b.g) < 1e-5f &&
             std::fabs(a.b - b.b) < 1e-5f && std::fabs(a.a - b.a) < 1e-5f;
    };
    // Columns a quarter into the region, three quarters into it, and at the frame's left edge.
    const float x0 = c.region.x0 * w, x1 = c.region.x1 * w;
    const int personX = static_cast<int>(x0 + 0.25f * (x1 - x0));
    const int backgroundX = static_cast<int>(x0 + 0.75f * (x1 - x0));
    EXPECT_TRUE(near(got.At(personX, h / 2), k.person)) << "person";
    EXPECT_TRUE(near(got.At(backgroundX, h / 2), k.background)) << "background";
    if (k.zoom > 1.0f) {
      EXPECT_TRUE(near(got.At(0, h / 2), k.outside)) << "outside";
    }
  }
  // Overlay: opaque, the person tinted, the background the picture.
  AlphaControls c = Plain();
  c.output = OutputMode::kOverlay;
  zultest::Target out(w, h, GL_RGBA32F);
  ASSERT_TRUE(Draw(out, input.Id(), mask.Id(), 0, c));
  const Image got = out.Read();
  EXPECT_EQ(got.At(5, h / 2).a, 1.0f);
  EXPECT_GT(got.At(5, h / 2).r, colour.r);
  EXPECT_NEAR(got.At(35, h / 2).r, colour.r, 1e-5f);
  EXPECT_EQ(got.At(35, h / 2).a, 1.0f);
}

}  // namespace
}  // namespace zul::alpha
