// The optional memories on the GPU, driven in-process: echo frames newest first with their
// ages, the `Delay` interval, restarts after pauses and backward time, state passes reading
// each other, the pre pass reaching the state and main passes, target sizes and GL release.
//
// The probe effect draws everything it is handed into regions of the output, with each flat
// input colour standing for the frame it came from:
//   bottom half          echoAt(Show)
//   top, left third      state: r passes since the restart, g 1/stateDt, b stateTex was clear
//                        in iteration 0, a what the state passes read from preTex
//   top, middle third    preTex: 1 - input red, `resolution`.x, 1/`preTexel`.x, `phase`
//   top, right third     echoAge.y, .z, .w in hundredths of a second, echoCount
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "framework/fx_base.h"
#include "support/frame_host.h"
#include "support/gl_object_count.h"
#include "support/gl_test.h"
#include "tools/host/image.h"

namespace zul {
namespace {

using zulhost::Image;
using zultest::SetParam;

// Mentions inertia, so the wrapper draws the picture undisplaced.
const char kProbeSource[] = R"(
vec4 fxPre(vec2 uv)
{
    return vec4(1.0 - srcPM(uv).r, resolution.x / 255.0, 1.0 / (preTexel.x * 255.0), phase);
}
vec4 fxState(vec2 uv)
{
    vec4 prev = stateAt(uv);
    bool first = stateIter == 0;
    return vec4(prev.r + 1.0, first ? stateDt : prev.g,
                first ? (prev == vec4(0.0) ? 1.0 : 0.0) : prev.b, preAt(uv).r);
}
void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 s = stateAt(uv);
    if (uv.y < 0.5)
        fragColor = echoAt(int(Show + 0.5), uv);
    else if (uv.x < 1.0 / 3.0)
        fragColor = vec4(s.r / 255.0, 1.0 / (max(s.g, 1e-3) * 255.0), s.b, s.a);
    else if (uv.x < 2.0 / 3.0)
        fragColor = preAt(uv);
    else
        fragColor = vec4(echoAge.yzw * 100.0, float(echoCount)) / 255.0;
}
)";

struct ProbeSetup {
  int history = 0;
  float delay = -1.0f;  // below 0: no `Delay` parameter
  bool state = false;
  int stateIterations = 1;
  bool pre = false;
  int fixedPreWidth = 0, fixedPreHeight = 0;
};

class Probe : public FXBase {
 public:
  explicit Probe(const ProbeSetup& s) {
    if (s.history > 0) EnableHistory(s.history);
    if (s.state) EnableState(1.0f, s.stateIterations);
    if (s.pre) EnablePre(0.5f, 1036800.0, s.fixedPreWidth, s.fixedPreHeight);
    AddRangeParam("Show", 0.0f, 0.0f, 3.0f);
    if (s.delay >= 0.0f) AddRangeParam("Delay", s.delay, 0.0f, 2.0f);
    SetupEffect(kProbeSource, 0, 0, 2);  // "Full Frame": no stab pass
  }
};

using Rgba = std::array<int, 4>;

Image Flat(int w, int h, Rgba c) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < 4; ++k) img.Pixel(x, y)[k] = static_cast<uint8_t>(c[k]);
    }
  }
  return img;
}

// The output regions, sampled at their centres (the image is stored top-down).
enum class Region { kEcho, kState, kPre, kEchoInfo };
Rgba At(const Image& img, Region r) {
  int x = img.width * 3 / 4;
  int y = img.height * 3 / 4;
  if (r != Region::kEcho) {
    y = img.height / 4;
    x = img.width * (r == Region::kState ? 1 : r == Region::kPre ? 3 : 5) / 6;
  }
  const uint8_t* p = img.Pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult Near(const Rgba& got, const Rgba& want, const std::string& what) {
  for (int k = 0; k < 4; ++k) {
    if (std::abs(got[k] - want[k]) > 1) {
      return ::testing::AssertionFailure()
             << what << ": got (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3]
             << "), want (" << want[0] << ", " << want[1] << ", " << want[2] << ", " << want[3]
             << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

const Rgba kA{200, 40, 40, 255}, kB{40, 200, 40, 255}, kC{40, 40, 200, 255}, kD{120, 120, 120, 255},
    kE{90, 30, 160, 255}, kF{250, 250, 10, 255};

class MemoriesGpuTest : public zultest::GpuTest {
 protected:
  static constexpr int kW = 64, kH = 36;
  void TearDown() override {
    host_.Release();
    zultest::GpuTest::TearDown();
  }
  // A padded input: an echo copy that ignored `maxUV` would show the padding's magenta.
  void Prepare(int w, int h) { host_.Prepare(w, h, Flat(w, h, kD), true); }
  Image Frame(FXBase& fx, double t, Rgba colour) {
    host_.Upload(Flat(host_.Output().width(), host_.Output().height(), colour));
    EXPECT_EQ(host_.Frame(fx, t), ff::kSuccess) << "t = " << t;
    return host_.Read();
  }
  static ff::Viewport Viewport(int w, int h) {
    return ff::Viewport{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  }
  void PausesAndBackwardTime(zulhost::TimeUnit unit);

  zultest::FrameHost host_;
};

// Captures at t = 0 (a refill of every slot), 0.15 and 0.3 of the colours A, B and C; then each
// echoAt index is shown in a frame of colour D at the same time, which captures nothing.
TEST_F(MemoriesGpuTest, EchoFramesAreNewestFirstAndRepeatTheOldest) {
  Prepare(kW, kH);
  struct Case {
    const char* what;
    int history;
    float delay;
    Rgba echo[4];
    Rgba info;  // ages of echoTex1..3 in hundredths, echoCount
  } cases[] = {
      {"two frames", 2, -1, {kC, kB, kB, kB}, {15, 15, 15, 2}},
      {"four frames", 4, -1, {kC, kB, kA, kA}, {15, 30, 30, 4}},
      {"one frame", 1, -1, {kC, kC, kC, kC}, {0, 0, 0, 1}},
      {"Delay 0.2 s: 0.15 is too early", 2, 0.2f, {kC, kA, kA, kA}, {30, 30, 30, 2}},
  };
  for (const Case& c : cases) {
    ProbeSetup setup;
    setup.history = c.history;
    setup.delay = c.delay;
    Probe fx(setup);
    ASSERT_EQ(fx.InitGL(Viewport(kW, kH)), ff::kSuccess);
    Frame(fx, 0.0, kA);
    EXPECT_TRUE(fx.LastFrame().echoRefilled) << c.what;
    Frame(fx, 0.15, kB);
    Frame(fx, 0.3, kC);
    EXPECT_EQ(fx.LastFrame().historySize, (Size{32, 18})) << c.what;
    for (int i = 0; i < 4; ++i) {
      SetParam(fx, "Show", static_cast<float>(i));
      const Image out = Frame(fx, 0.3, kD);
      EXPECT_FALSE(fx.LastFrame().echoCaptured) << c.what;
      EXPECT_TRUE(Near(At(out, Region::kEcho), c.echo[i],
                       std::string(c.what) + ", echoTex" + std::to_string(i)));
      EXPECT_TRUE(Near(At(out, Region::kEchoInfo), c.info, std::string(c.what) + ", ages"));
    }
    fx.DeInitGL();
  }
}

// History 2, three state passes per frame, and a pre pass, through a run of host times. Each
// frame shows echoTex1, the state and the pre output. The host sends seconds, then
// milliseconds, and the plug-in reads the unit off its steps: a pause or a step read in the
// wrong unit restarts the memories where they go on, or the other way round.
TEST_F(MemoriesGpuTest, PausesAndBackwardTimeRestartTheMemories) {
  for (zulhost::TimeUnit unit : {zulhost::TimeUnit::kSeconds, zulhost::TimeUnit::kMilliseconds}) {
    SCOPED_TRACE(unit == zulhost::TimeUnit::kSeconds ? "seconds" : "milliseconds");
    PausesAndBackwardTime(unit);
  }
}

void MemoriesGpuTest::PausesAndBackwardTime(zulhost::TimeUnit unit) {
  Prepare(kW, kH);
  host_.SendTimeAsHost(unit);
  ProbeSetup setup;
  setup.history = 2;
  setup.state = true;
  setup.stateIterations = 3;
  setup.pre = true;
  Probe fx(setup);
  ASSERT_EQ(fx.InitGL(Viewport(kW, kH)), ff::kSuccess);
  SetParam(fx, "Show", 1);
  fx.SetBeat(120.0f, 0.4f);  // `phase` reaches the pre pass as the kit's uniform
  // Frames at 30 a second from which the plug-in learns the unit, ending 2.9 s before the
  // first step, which then restarts everything as a first frame does.
  for (int i = 0; i < 4; ++i) Frame(fx, 7.0 + i / 30.0, kB);
  struct Step {
    const char* what;
    double time;
    Rgba colour;
    bool refill, reset;
    Rgba echo1;
    int passes, inverseDt;
  } steps[] = {
      {"first frame", 10.0, kA, true, true, kA, 3, 60},
      {"1/30 s on: no capture yet", 10.0 + 1.0 / 30, kB, false, false, kA, 6, 30},
      {"0.87 s on: a capture; the step is clamped", 10.9, kC, false, false, kA, 9, 15},
      {"1.2 s pause: state restarts, echoes go on", 12.1, kD, false, true, kC, 3, 60},
      {"2 s pause: both restart", 14.1, kE, true, true, kE, 3, 60},
      {"time goes back", 13.0, kF, true, true, kF, 3, 60},
      {"0.05 s on", 13.05, kA, false, false, kF, 6, 20},
  };
  for (const Step& s : steps) {
    const Image out = Frame(fx, s.time, s.colour);
    const FXBase::FrameReport& r = fx.LastFrame();
    EXPECT_EQ(r.echoRefilled, s.refill) << s.what;
    EXPECT_EQ(r.stateReset, s.reset) << s.what;
    EXPECT_EQ(r.statePasses, 3) << s.what;
    EXPECT_TRUE(Near(At(out, Region::kEcho), s.echo1, std::string(s.what) + ", echoTex1"));
    // The state passes read this frame's pre output, which inverts the red of the input.
    const int preRed = 255 - s.colour[0];
    EXPECT_TRUE(Near(At(out, Region::kState), {s.passes, s.inverseDt, s.reset ? 255 : 0, preRed},
                     std::string(s.what) + ", state"));
    EXPECT_TRUE(Near(At(out, Region::kPre), {preRed, kW, kW, 102}, std::string(s.what) + ", pre"));
  }
  fx.DeInitGL();
}

// The pre pass draws at the pre size with `resolution` = the render-scaled frame size.
TEST_F(MemoriesGpuTest, PrePassSizeAndResolution) {
  const int w = 128, h = 72;
  Prepare(w, h);
  struct Case {
    const char* what;
    float renderScale;  // option index
    int fixedW, fixedH;
    Size pre;
    int resolutionX;
  } cases[] = {
      {"full size", 1, 0, 0, {128, 72}, 128},
      {"render scale 50%", 3, 0, 0, {64, 36}, 64},
      {"fixed size", 1, 16, 8, {16, 8}, 128},
  };
  for (const Case& c : cases) {
    ProbeSetup setup;
    setup.pre = true;
    setup.fixedPreWidth = c.fixedW;
    setup.fixedPreHeight = c.fixedH;
    Probe fx(setup);
    ASSERT_EQ(fx.InitGL(Viewport(w, h)), ff::kSuccess);
    SetParam(fx, "Render_Scale", c.renderScale);
    const Image out = Frame(fx, 1.0, kB);
    EXPECT_TRUE(fx.LastFrame().preRan) << c.what;
    EXPECT_EQ(fx.LastFrame().preSize, c.pre) << c.what;
    EXPECT_TRUE(Near(At(out, Region::kPre), {255 - kB[0], c.resolutionX, c.pre.width, 0}, c.what));
    fx.DeInitGL();
  }
}

// Size changes remake the memories (and restart them); GL de-initialisation releases them all,
// and a new initialisation starts afresh.
TEST_F(MemoriesGpuTest, SizeChangesRemakeAndDeinitialisationReleasesEverything) {
  zultest::FrameHost big;
  big.Prepare(96, 54, Flat(96, 54, kD), true);
  Prepare(kW, kH);
  const zultest::GlObjectCount before = zultest::GlObjectCount::Now();
  ProbeSetup setup;
  setup.history = 4;
  setup.state = true;
  setup.stateIterations = 2;
  setup.pre = true;
  Probe fx(setup);
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_EQ(fx.InitGL(Viewport(kW, kH)), ff::kSuccess);
    Frame(fx, 1.0, kA);
    EXPECT_TRUE(fx.LastFrame().echoRefilled) << cycle;
    EXPECT_TRUE(fx.LastFrame().stateReset) << cycle;
    Frame(fx, 1.2, kB);
    EXPECT_FALSE(fx.LastFrame().stateReset);
    EXPECT_EQ(fx.LastFrame().stateSize, (Size{kW, kH}));

    fx.Resize(Viewport(96, 54));
    EXPECT_EQ(big.Frame(fx, 1.25), ff::kSuccess);
    const FXBase::FrameReport& r = fx.LastFrame();
    EXPECT_TRUE(r.echoRefilled);
    EXPECT_TRUE(r.stateReset);
    EXPECT_EQ(r.historySize, (Size{48, 27}));
    EXPECT_EQ(r.stateSize, (Size{96, 54}));
    EXPECT_EQ(r.preSize, (Size{96, 54}));
    fx.Resize(Viewport(kW, kH));
    Frame(fx, 1.3, kC);
    EXPECT_TRUE(fx.LastFrame().echoRefilled);

    fx.DeInitGL();
    EXPECT_EQ(zultest::GlObjectCount::Now(), before) << "cycle " << cycle;
  }
  big.Release();
}

}  // namespace
}  // namespace zul
