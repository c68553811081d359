// The frame at the edges, in-process: odd kit viewports, non-finite texels in a float input,
// reveal trails that must fade out, a texture allocation the driver cannot hold, and a failed
// instantiation through plugMain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effects/ripple/qira_ripple.h"
#include "kit/ffgl.h"
#include "kit/plug_main.h"
#include "kit/registration.h"
#include "support/address_space.h"
#include "support/broken_physics.h"
#include "support/frame_host.h"
#include "support/gl_object_count.h"
#include "support/gl_test.h"
#include "tools/host/contract.h"
#include "tools/host/image.h"

extern "C" ff::Mixed plugMain(uint32_t code, ff::Mixed input, void* instance);
extern "C" void SetLogCallback(ff::LogFn log);

namespace zul {
namespace {

using zulhost::Image;
using zultest::GlObjectCount;
using zultest::SetParam;

Image Grey(int w, int h, uint8_t level) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.Pixel(x, y);
      p[0] = p[1] = p[2] = level;
      p[3] = 255;
    }
  }
  return img;
}

using EdgesGpuTest = zultest::FrameHostTest;

// Tall, narrow, 1 × N, N × 1, a zero width and a 1 × 1 output all render, every frame, with a
// field the GL can hold.
TEST_F(EdgesGpuTest, EveryViewportUpTo4096Renders) {
  host_.Prepare(40, 30, Grey(40, 30, 128));
  const ff::Viewport viewports[] = {{0, 0, 16, 4000}, {0, 0, 64, 4096}, {0, 0, 1, 4096},
                                    {0, 0, 4096, 1},  {0, 0, 0, 64},    {0, 0, 64, 0},
                                    {0, 0, 1, 1},     {0, 0, 0, 0},     {0, 0, 4096, 4096}};
  for (const ff::Viewport& v : viewports) {
    const std::string what = std::to_string(v.width) + "x" + std::to_string(v.height);
    QIRA_Ripple fx;
    ASSERT_EQ(fx.InitGL(v), ff::kSuccess) << what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(host_.Frame(fx, 1.0 + i / 60.0, nullptr), ff::kSuccess) << what;
    }
    EXPECT_EQ(fx.LastFrame().fieldSize.width, 480) << what;
    EXPECT_LE(fx.LastFrame().fieldSize.height, kFieldMaxRows) << what;
    EXPECT_GE(fx.LastFrame().fieldSize.height, 16) << what;
    // An opaque input gives an opaque picture: a division by a zero `resolution` would have
    // turned it into NaN, which the final guard makes transparent.
    const Image out = host_.Read();
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
      ASSERT_LE(std::max({out.rgba[i], out.rgba[i + 1], out.rgba[i + 2]}), out.rgba[i + 3]) << what;
      ASSERT_EQ(out.rgba[i + 3], 255) << what << ", pixel " << i / 4;
    }
    fx.DeInitGL();
  }
  // A resize to an odd viewport is picked up in the next frame, not only at instantiation.
  QIRA_Ripple fx;
  ASSERT_EQ(fx.InitGL({0, 0, 1920, 1080}), ff::kSuccess);
  EXPECT_EQ(host_.Frame(fx, 1.0, nullptr), ff::kSuccess);
  fx.Resize({0, 0, 16, 4000});
  EXPECT_EQ(host_.Frame(fx, 1.1, nullptr), ff::kSuccess);
  EXPECT_EQ(fx.LastFrame().fieldSize, (Size{480, kFieldMaxRows}));
  fx.DeInitGL();
}

// A host may hand over a float texture. One NaN and one infinite texel must not get into the
// fields, whatever the mask source, with the stab pass off (it would launder them through its
// 8-bit target) and on.
TEST_F(EdgesGpuTest, NonFiniteInputTexelsNeverReachTheFields) {
  const int w = 40, h = 30;
  host_.Prepare(w, h, Grey(w, h, 100));
  std::vector<float> texels(static_cast<size_t>(w) * h * 4, 0.5f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (int c = 0; c < 4; ++c) {
    texels[(static_cast<size_t>(10) * w + 12) * 4 + c] = nan;
    texels[(static_cast<size_t>(20) * w + 30) * 4 + c] = c == 3 ? 1.0f : inf;
  }
  texels[(static_cast<size_t>(5) * w + 5) * 4 + 3] = 3.0e38f;  // finite, beyond half floats
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  const ff::TextureRecord record{static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                 static_cast<uint32_t>(w), static_cast<uint32_t>(h), tex};

  struct Case {
    float maskSource, edgeSmooth;
  } cases[] = {{0, 0.0f}, {1, 0.0f}, {0, 0.8f}};
  for (const Case& c : cases) {
    QIRA_Ripple fx;
    ASSERT_EQ(fx.InitGL({0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}),
              ff::kSuccess);
    SetParam(fx, "Mask_Source", c.maskSource);
    SetParam(fx, "Edge_Smooth", c.edgeSmooth);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(host_.Frame(fx, 1.0 + i / 60.0, &record), ff::kSuccess);
    const Fields& fields = fx.LastFields();
    for (const GLuint t : {fields.mask, fields.motion}) {
      ASSERT_NE(t, 0u);
      const std::vector<float> field =
          zultest::ReadTexture(t, fields.size.width, fields.size.height).Data();
      size_t bad = 0;
      for (float v : field) bad += std::isfinite(v) ? 0 : 1;
      EXPECT_EQ(bad, 0u) << "non-finite values in the "
                         << (t == fields.mask ? "smoothed" : "motion")
                         << " field, mask source " << c.maskSource << ", Edge_Smooth "
                         << c.edgeSmooth;
    }
    fx.DeInitGL();
  }
  glDeleteTextures(1, &tex);
}

// An effect without motion parameters of its own, drawing plain red, so that wherever the
// reveal trail lingers the output is red instead of the input picture.
class RedReveal : public FXBase {
 public:
  RedReveal() { SetupEffect("void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n", 0, 0, 0); }
};

// With Motion_Decay at its top (0.99) the trail keeps 0.99 per frame at 60 fps: after ten
// seconds 0.0024 is left, which the wrapper's smoothstep(0.02, 0.5) shows as nothing. An 8-bit
// trail stops decaying near 0.1 and leaves a once-moving area revealed for ever.
TEST_F(EdgesGpuTest, RevealTrailFadesToNothing) {
  const int w = 48, h = 27;
  const Image still = Grey(w, h, 90);
  host_.Prepare(w, h, still);
  RedReveal fx;
  ASSERT_EQ(fx.InitGL({0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}), ff::kSuccess);
  SetParam(fx, "Motion_Mode", 1);
  SetParam(fx, "Motion", 1);
  SetParam(fx, "Motion_Sens", 1);
  SetParam(fx, "Motion_Decay", 0.99f);
  double t = 1.0;
  const double step = 1.0 / 60.0;
  for (int i = 0; i < 12; ++i, t += step) {  // a bright block moves across
    Image moving = still;
    for (int y = 8; y < 20; ++y) {
      for (int x = 2 + 3 * i; x < 10 + 3 * i && x < w; ++x) {
        uint8_t* p = moving.Pixel(x, y);
        p[0] = p[1] = p[2] = 250;
      }
    }
    host_.Upload(moving);
    ASSERT_EQ(host_.Frame(fx, t, nullptr), ff::kSuccess);
  }
  ASSERT_TRUE(fx.LastFrame().revealRan);
  const Image moved = host_.Read();
  int redPixels = 0;
  for (size_t i = 0; i < moved.rgba.size(); i += 4) redPixels += moved.rgba[i] > 200 ? 1 : 0;
  ASSERT_GT(redPixels, 50) << "the moving block should have revealed the effect";

  host_.Upload(still);
  for (int i = 0; i < 600; ++i, t += step) ASSERT_EQ(host_.Frame(fx, t, nullptr), ff::kSuccess);
  const zulhost::ImageDiff d = zulhost::CompareImages(host_.Read(), still, 0);
  EXPECT_LE(d.maxAbs, 1) << "the trail still reveals the effect after ten still seconds";
  fx.DeInitGL();
}

// A texture the driver cannot hold (GL_OUT_OF_MEMORY) is a failed creation of ours: no error
// is left for the host, nothing stays allocated. The address space is limited for the call, so
// that llvmpipe's allocation really fails.
TEST_F(EdgesGpuTest, OutOfMemoryIsOurFailureNotTheHostsError) {
  if (zultest::kAddressSanitizer) GTEST_SKIP() << zultest::kAddressSanitizerSkip;
  const GlObjectCount before = GlObjectCount::Now();
  zultest::AddressSpaceLimit limit(size_t{512} << 20);  // half a gigabyte more than in use now
  ASSERT_TRUE(limit.active()) << limit.error();
  RenderTarget t;
  const bool made = t.Create(16384, 16384, GL_RGBA32F);  // 4 GiB
  const std::vector<std::string> errors = zulhost::DrainGlErrors();
  ASSERT_TRUE(limit.Lift());
  EXPECT_FALSE(made);
  EXPECT_FALSE(t.Exists());
  EXPECT_TRUE(errors.empty()) << errors.front();
  t.Release();
  EXPECT_EQ(GlObjectCount::Now(), before);
}

std::unique_ptr<kit::Plugin> MakeBroken() {
  return std::make_unique<zultest::BrokenPhysics>();
}
void QuietLog(char*) {}

TEST_F(EdgesGpuTest, FailedInstantiationThroughPlugMainReleasesItsGLObjects) {
  kit::PluginDescriptor d;
  d.id = "TBRK";
  d.name = "Broken Physics";
  d.factory = &MakeBroken;
  kit::RegisterPlugin(d);
  kit::ResetForTests();
  SetLogCallback(&QuietLog);
  ff::Mixed in;
  in.PointerValue = nullptr;
  ASSERT_EQ(plugMain(ff::kInitialiseV2, in, nullptr).UIntValue, ff::kSuccess);

  const GlObjectCount before = GlObjectCount::Now();
  zulhost::HostState host;
  glGetIntegerv(GL_VIEWPORT, host.viewport);
  for (int i = 0; i < 3; ++i) {
    ff::Viewport viewport{0, 0, 64, 36};
    in.PointerValue = &viewport;
    const ff::Mixed answer = plugMain(ff::kInstantiateGL, in, nullptr);
    EXPECT_EQ(answer.UIntValue, ff::kFail);
    EXPECT_EQ(GlObjectCount::Now(), before) << "attempt " << i;
    EXPECT_EQ(zulhost::DescribeStateDifferences(host), "");
    EXPECT_TRUE(zulhost::DrainGlErrors().empty());
  }
  SetLogCallback(nullptr);
  in.PointerValue = nullptr;
  plugMain(ff::kDeinitialise, in, nullptr);
  kit::ResetForTests();
}

}  // namespace
}  // namespace zul
