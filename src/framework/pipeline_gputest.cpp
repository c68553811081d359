// The frame pipeline on the GPU, driven in-process through the kit's entry operations so that
// its decisions (FXBase::LastFrame) can be checked beside the pictures: field sizes, the stab
// decision and its warm-up, the frame step and bar count, render scaling into the blit target
// and the direct path without it, the large-output inertia low-pass, bad input records, GL
// (re)initialisation and leaks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "diagnostics/pass_timing.h"
#include "effects/ripple/qira_ripple.h"
#include "kit/log.h"
#include "support/address_space.h"
#include "support/broken_physics.h"
#include "support/frame_host.h"
#include "support/gl_object_count.h"
#include "support/gl_test.h"
#include "tools/host/contract.h"
#include "tools/host/frame_io.h"
#include "tools/host/image.h"

namespace zul {
namespace {

using zulhost::Image;

using zultest::GlObjectCount;

// An opaque picture with structure everywhere (so any displacement would show).
Image Gradient(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.Pixel(x, y);
      p[0] = static_cast<uint8_t>(40 + 160 * x / std::max(1, w - 1));
      p[1] = static_cast<uint8_t>(40 + 160 * y / std::max(1, h - 1));
      p[2] = 120;
      p[3] = 255;
    }
  }
  return img;
}

class PipelineGpuTest : public zultest::FrameHostTest {
 protected:
  void Prepare(int w, int h, const Image& picture) { host_.Prepare(w, h, picture); }
  ff::Result Frame(kit::Plugin& fx, double t, const ff::TextureRecord* rec) {
    return host_.Frame(fx, t, rec);
  }
  Image Read() { return host_.Read(); }
  static ff::Viewport Viewport(uint32_t w, uint32_t h) { return ff::Viewport{0, 0, w, h}; }
};

using zultest::SetParam;

TEST_F(PipelineGpuTest, FieldSizeFollowsTheKitViewport) {
  Prepare(64, 36, Gradient(64, 36));
  struct Case {
    uint32_t w, h;
    int rows;
  } cases[] = {{1920, 1080, 270}, {1080, 1920, 853}, {10000, 100, 16}};
  for (const Case& c : cases) {
    QIRA_Ripple fx;
    ASSERT_EQ(fx.InitGL(Viewport(c.w, c.h)), ff::kSuccess);
    EXPECT_EQ(Frame(fx, 1.0, nullptr), ff::kSuccess);
    EXPECT_EQ(fx.LastFrame().fieldSize, (Size{480, c.rows})) << c.w << "x" << c.h;
    fx.DeInitGL();
  }
}

TEST_F(PipelineGpuTest, StabRunsOnlyForPersonScopeWithEdgeSmoothing) {
  Prepare(64, 36, Gradient(64, 36));
  struct Case {
    float scope, edgeSmooth;
    bool stab;
    float maskMode;
  } cases[] = {{1, 0.8f, true, 0}, {0, 0.8f, false, 2}, {1, 0.0f, false, 0}, {1, 0.001f, false, 0}};
  for (const Case& c : cases) {
    QIRA_Ripple fx;
    ASSERT_EQ(fx.InitGL(Viewport(64, 36)), ff::kSuccess);
    SetParam(fx, "Scope", c.scope);
    SetParam(fx, "Edge_Smooth", c.edgeSmooth);
    EXPECT_EQ(Frame(fx, 1.0, nullptr), ff::kSuccess);
    EXPECT_EQ(fx.LastFrame().stabRan, c.stab) << c.scope << " " << c.edgeSmooth;
    EXPECT_EQ(fx.LastFrame().maskMode, c.maskMode);
    if (c.stab) {
      EXPECT_EQ(fx.LastFrame().stabSize, (Size{64, 36}));
    }
    fx.DeInitGL();
  }
}

TEST_F(PipelineGpuTest, SwitchingTheStabOnRunsTwoColdPasses) {
  Prepare(64, 36, Gradient(64, 36));
  QIRA_Ripple fx;
  ASSERT_EQ(fx.InitGL(Viewport(64, 36)), ff::kSuccess);
  SetParam(fx, "Scope", 0);
  for (int i = 0; i < 4; ++i) Frame(fx, 1.0 + i / 30.0, nullptr);
  SetParam(fx, "Scope", 1);
  std::vector<float> warm;
  for (int i = 0; i < 3; ++i) {
    Frame(fx, 2.0 + i / 30.0, nullptr);
    ASSERT_TRUE(fx.LastFrame().stabRan);
    warm.push_back(fx.LastFrame().stabWarm);
  }
  EXPECT_EQ(warm, (std::vector<float>{0, 0, 1}));
  fx.DeInitGL();
}

TEST_F(PipelineGpuTest, FrameStepAndBarCountFollowTheHost) {
  Prepare(32, 32, Gradient(32, 32));
  QIRA_Ripple fx;
  ASSERT_EQ(fx.InitGL(Viewport(32, 32)), ff::kSuccess);
  struct Step {
    double time;
    float phase;
    float frameStep;
    float beatClock;
  } steps[] = {
      {1.0, 0.9f, 1.0f / 60, 0.9f},         // first frame: unknown step
      {1.0, 0.05f, 1.0f / 60, 1.05f},       // time stands still; the phase wrapped: one bar
      {2.0, 0.9f, 1.0f / 15, 1.9f},         // a jump of one second
      {1.5, 0.6f, 1.0f / 60, 1.6f},         // backwards; 0.9 -> 0.6 is no new bar
      {1.5 + 1.0 / 30, 0.7f, 1.0f / 30, 1.7f},
  };
  for (const Step& s : steps) {
    fx.SetBeat(120.0f, s.phase);
    EXPECT_EQ(Frame(fx, s.time, nullptr), ff::kSuccess);
    EXPECT_NEAR(fx.LastFrame().frameStep, s.frameStep, 1e-6f) << s.time;
    EXPECT_NEAR(fx.LastFrame().beatClock, s.beatClock, 1e-6f) << s.time;
  }
  fx.DeInitGL();
}

TEST_F(PipelineGpuTest, HalfScaleDrawsIntoTheBlitTargetAndScalesUp) {
  const int w = 1920, h = 1080;
  const Image picture = Gradient(w, h);
  Prepare(w, h, picture);
  QIRA_Ripple fx;
  ASSERT_EQ(fx.InitGL(Viewport(w, h)), ff::kSuccess);
  SetParam(fx, "Render_Scale", 3);  // "50%"
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Frame(fx, 1.0 + i / 30.0, nullptr), ff::kSuccess);
  EXPECT_TRUE(fx.LastFrame().mainToBlit);
  EXPECT_EQ(fx.LastFrame().mainTargetSize, (Size{960, 540}));
  EXPECT_EQ(fx.LastFrame().stabSize, (Size{960, 540}));  // the stab is limited to the scaled size
  // A still picture, no blobs: the input darkened by Dim (0.2), scaled up from half size.
  const Image out = Read();
  int worst = 0;
  for (int y = 8; y < h - 8; y += 37) {
    for (int x = 8; x < w - 8; x += 41) {
      for (int c = 0; c < 3; ++c) {
        const int want = static_cast<int>(std::lround(picture.Pixel(x, y)[c] * 0.8));
        worst = std::max(worst, std::abs(out.Pixel(x, y)[c] - want));
      }
      EXPECT_EQ(out.Pixel(x, y)[3], 255);
    }
  }
  EXPECT_LE(worst, 3);
  fx.DeInitGL();
}

TEST_F(PipelineGpuTest, LargeOutputsLowPassTheInertiaOnce) {
  struct Case {
    int w, h;
    float renderScale;
    bool lowPass;
  } cases[] = {{3840, 2160, 1, true}, {1920, 1080, 1, false}};
  for (const Case& c : cases) {
    Prepare(c.w, c.h, Gradient(c.w, c.h));
    QIRA_Ripple fx;
    ASSERT_EQ(fx.InitGL(Viewport(static_cast<uint32_t>(c.w), static_cast<uint32_t>(c.h))),
              ff::kSuccess);
    SetParam(fx, "Render_Scale", c.renderScale);
    ASSERT_EQ(Frame(fx, 1.0, nullptr), ff::kSuccess);
    EXPECT_EQ(fx.LastFrame().inertiaLowPassRan, c.lowPass) << c.w;
    fx.DeInitGL();
  }
}

TEST_F(PipelineGpuTest, BadInputRecordsFailOrAreClamped) {
  Prepare(32, 32, Gradient(32, 32));
  QIRA_Ripple fx;
  ASSERT_EQ(fx.InitGL(Viewport(32, 32)), ff::kSuccess);
  const ff::TextureRecord good = host_.Record();
  struct Case {
    const char* what;
    ff::TextureRecord rec;
    ff::Result result;
  } cases[] = {
      {"zero hardware width", {32, 32, 0, 32, good.Handle}, ff::kFail},
      {"zero hardware height", {32, 32, 32, 0, good.Handle}, ff::kFail},
      {"zero picture", {0, 0, 32, 32, good.Handle}, ff::kFail},
      {"no texture", {32, 32, 32, 32, 0}, ff::kFail},
      {"texture smaller than the picture", {64, 64, 32, 32, good.Handle}, ff::kSuccess},
      {"good", good, ff::kSuccess},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Frame(fx, 1.0, &c.rec), c.result) << c.what;
  }
  // No input at all.
  host_.Output().Bind();
  const ff::ProcessOpenGL none{0, nullptr, host_.Output().fbo()};
  EXPECT_EQ(fx.ProcessOpenGL(none), ff::kFail);
  ff::TextureRecord* nullFirst[] = {nullptr};
  const ff::ProcessOpenGL missing{1, nullFirst, host_.Output().fbo()};
  EXPECT_EQ(fx.ProcessOpenGL(missing), ff::kFail);
  EXPECT_TRUE(zulhost::DrainGlErrors().empty());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  fx.DeInitGL();
}

std::vector<std::string>* g_log = nullptr;
void CaptureLog(char* line) {
  if (g_log) g_log->push_back(line);
}

TEST_F(PipelineGpuTest, RejectedProgramFailsInitialisationAndReleasesWhatCompiled) {
  const GlObjectCount before = GlObjectCount::Now();
  std::vector<std::string> log;
  g_log = &log;
  kit::SetLogCallback(&CaptureLog);
  {
    zultest::BrokenPhysics fx;
    EXPECT_EQ(fx.InitGL(Viewport(64, 64)), ff::kFail);
    fx.DeInitGL();  // what the kit does after a failed initialisation
  }
  kit::SetLogCallback(nullptr);
  g_log = nullptr;
  EXPECT_EQ(GlObjectCount::Now(), before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Fragment Shader error: ", 0), 0u) << log[0];
}

TEST_F(PipelineGpuTest, ReinitialisationGivesTheSamePicturesAndLeaksNothing) {
  const int w = 96, h = 54;
  Prepare(w, h, Gradient(w, h));
  const GlObjectCount before = GlObjectCount::Now();
  QIRA_Ripple fx;
  std::vector<Image> firstFrames;
  for (int cycle = 0; cycle < 6; ++cycle) {
    ASSERT_EQ(fx.InitGL(Viewport(w, h)), ff::kSuccess);
    SetParam(fx, "Render_Scale", cycle % 2 == 0 ? 1.0f : 3.0f);  // direct, then blit
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Frame(fx, 1.0 + i / 30.0, nullptr), ff::kSuccess);
    if (cycle < 2) firstFrames.push_back(Read());
    if (cycle >= 2) {
      const zulhost::ImageDiff d = zulhost::CompareImages(Read(), firstFrames[cycle % 2], 0);
      EXPECT_EQ(d.maxAbs, 0) << "cycle " << cycle;
    }
    // With both diagnostics off, the frames made no query object at all.
    if (!diag::PassTimingEnabled()) {
      EXPECT_EQ(GlObjectCount::Now().queries, 0);
    }
    fx.DeInitGL();
    EXPECT_EQ(GlObjectCount::Now(), before) << "cycle " << cycle;
  }
}

// An effect without motion parameters of its own: the framework adds Motion_Mode and runs the
// reveal for "Motion".
class PlainEffect : public FXBase {
 public:
  PlainEffect() { SetupEffect("void main() { fragColor = srcPM(i_uv / maxUV); }\n", 0, 0, 0); }
};

// Every branch of the frame leaves the host's state as it was (checked after each frame by the
// frame host): stab on and off, reveal on and off, direct and blit.
TEST_F(PipelineGpuTest, EveryBranchKeepsTheHostContract) {
  const int w = 96, h = 54;
  Prepare(w, h, Gradient(w, h));
  struct Case {
    const char* what;
    float motionMode, scope, edgeSmooth, renderScale;
    bool stab, reveal, blit;
  } cases[] = {
      {"stab, no reveal, direct", 0, 1, 0.8f, 1, true, false, false},
      {"reveal only (full frame)", 1, 0, 0.8f, 1, true, true, false},
      {"stab and reveal, blit", 1, 1, 0.8f, 3, true, true, true},
      {"nothing optional, blit", 0, 0, 0.0f, 2, false, false, true},
  };
  for (const Case& c : cases) {
    PlainEffect fx;
    ASSERT_EQ(fx.InitGL(Viewport(w, h)), ff::kSuccess);
    SetParam(fx, "Motion_Mode", c.motionMode);
    SetParam(fx, "Scope", c.scope);
    SetParam(fx, "Edge_Smooth", c.edgeSmooth);
    SetParam(fx, "Render_Scale", c.renderScale);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Frame(fx, 1.0 + i / 30.0, nullptr), ff::kSuccess) << c.what;
    EXPECT_EQ(fx.LastFrame().stabRan, c.stab) << c.what;
    EXPECT_EQ(fx.LastFrame().revealRan, c.reveal) << c.what;
    EXPECT_EQ(fx.LastFrame().mainToBlit, c.blit) << c.what;
    fx.DeInitGL();
  }
}

// The same effect with a blit program the driver rejects.
class BrokenBlit : public PlainEffect {
 public:
  BrokenBlit() { programTexts_.blit = "#version 410 core\nthis is not glsl\n"; }
};

// Without its blit program a scaled frame falls back to the direct path: the main pass draws
// straight into the host's framebuffer at the host's size, the picture of a full-scale frame.
// The program is tried once, not in every frame.
TEST_F(PipelineGpuTest, WithoutABlitProgramTheMainPassDrawsDirectly) {
  const int w = 96, h = 54;
  const Image picture = Gradient(w, h);
  Prepare(w, h, picture);
  std::vector<std::string> log;
  g_log = &log;
  kit::SetLogCallback(&CaptureLog);
  BrokenBlit fx;
  ASSERT_EQ(fx.InitGL(Viewport(w, h)), ff::kSuccess);
  SetParam(fx, "Scope", 0);         // no stab pass, whose size would follow the render scale
  SetParam(fx, "Render_Scale", 3);  // "50%"
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Frame(fx, 1.0 + i / 30.0, nullptr), ff::kSuccess);
    EXPECT_FALSE(fx.LastFrame().mainToBlit) << "frame " << i;
    EXPECT_EQ(fx.LastFrame().mainTargetSize, (Size{w, h})) << "frame " << i;
    EXPECT_EQ(zulhost::CompareImages(Read(), picture, 0).maxAbs, 0) << "frame " << i;
  }
  kit::SetLogCallback(nullptr);
  g_log = nullptr;
  EXPECT_EQ(log.size(), 1u);
  fx.DeInitGL();
}

// Without a blit target (one the driver cannot hold) likewise, and the target is tried again in
// later frames. The host's viewport reaches far past its small framebuffer (a viewport may; only
// what lies inside the framebuffer is drawn), so that the scaled target is huge while every draw
// stays cheap: at 75 % of 16384 x 16384 it needs 604 MB, far more than the address space the
// frame is left.
TEST_F(PipelineGpuTest, WithoutABlitTargetTheMainPassDrawsDirectly) {
  if (zultest::kAddressSanitizer) GTEST_SKIP() << zultest::kAddressSanitizerSkip;
  const int w = 96, h = 54;
  constexpr GLint kHuge = 16384;
  Prepare(w, h, Gradient(w, h));
  PlainEffect fx;
  ASSERT_EQ(fx.InitGL(Viewport(kHuge, kHuge)), ff::kSuccess);
  SetParam(fx, "Scope", 0);
  // One frame with the host's viewport in place of FrameHost's.
  double t = 1.0;
  auto frame = [&](GLint vw, GLint vh) {
    host_.Output().Bind();
    host_.Output().Clear();
    glViewport(0, 0, vw, vh);
    fx.SetHostTime(t += 1.0 / 30.0);
    ff::TextureRecord rec = host_.Record();
    ff::TextureRecord* list[] = {&rec};
    EXPECT_EQ(fx.ProcessOpenGL({1, list, host_.Output().fbo()}), ff::kSuccess);
    zulhost::HostState expected;
    expected.framebuffer = host_.Output().fbo();
    expected.viewport[2] = vw;
    expected.viewport[3] = vh;
    EXPECT_EQ(zulhost::DescribeStateDifferences(expected), "");
    const std::vector<std::string> errors = zulhost::DrainGlErrors();
    EXPECT_TRUE(errors.empty()) << errors.front();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
  };
  SetParam(fx, "Render_Scale", 1);  // "Full": the direct picture
  frame(kHuge, kHuge);
  const Image direct = Read();

  {
    zultest::AddressSpaceLimit limit(size_t{128} << 20);
    ASSERT_TRUE(limit.active()) << limit.error();
    SetParam(fx, "Render_Scale", 2);  // "75%"
    frame(kHuge, kHuge);
    ASSERT_TRUE(limit.Lift());
  }
  EXPECT_FALSE(fx.LastFrame().mainToBlit);
  EXPECT_EQ(fx.LastFrame().mainTargetSize, (Size{kHuge, kHuge}));
  EXPECT_EQ(zulhost::CompareImages(Read(), direct, 0).maxAbs, 0);

  // A target the driver can hold (a smaller host viewport) is taken again, with the blit program
  // compiled in the frame above.
  frame(1024, 576);
  EXPECT_TRUE(fx.LastFrame().mainToBlit);
  EXPECT_EQ(fx.LastFrame().mainTargetSize, (Size{768, 432}));
  fx.DeInitGL();
}

// A colour format the driver cannot render to (a compressed one here) leaves the target empty
// and says so, with no GL error and nothing left allocated.
TEST_F(PipelineGpuTest, UnrenderableTargetIsReleasedAndReported) {
  const GlObjectCount before = GlObjectCount::Now();
  RenderTarget t;
  EXPECT_FALSE(t.Create(64, 32, GL_COMPRESSED_RED_RGTC1));
  EXPECT_FALSE(t.Exists());
  EXPECT_EQ(t.texture, 0u);
  EXPECT_EQ(t.width, 0u);
  EXPECT_TRUE(zulhost::DrainGlErrors().empty());
  EXPECT_EQ(GlObjectCount::Now(), before);
  // Sizes the GL would refuse are refused before any GL call.
  EXPECT_FALSE(t.Create(0, 32, GL_RGBA16F));
  EXPECT_FALSE(t.Create(1u << 20, 32, GL_RGBA16F));
  EXPECT_TRUE(zulhost::DrainGlErrors().empty());
  // An existing target is left as it was.
  ASSERT_TRUE(t.Create(8, 8, GL_RGBA32F));
  const GLuint fbo = t.fbo;
  EXPECT_FALSE(t.Create(16, 16, GL_RGBA8));
  EXPECT_EQ(t.fbo, fbo);
  EXPECT_EQ(t.width, 8u);
  t.Release();
  t.Release();
  EXPECT_EQ(GlObjectCount::Now(), before);
}

}  // namespace
}  // namespace zul
