// The frame pipeline seen from the effect's side: a probe effect whose main pass shows, over the
// whole output, one thing that the frame handed it (chosen by its `Show` parameter, which no
// framework pass reads, so the fields evolve the same whatever it shows). Runs of host frames
// then check what each texture unit holds and when: the newest member of every field, the
// physics reacting in the same frame as the mask, both inertia paths drawing the same lag,
// edge smoothing through the stab and field passes, the reveal's warm-up, and what restarts
// when the stab size or the field height changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/fx_base.h"
#include "support/frame_host.h"
#include "support/gl_test.h"
#include "tools/host/image.h"

namespace zul {
namespace {

using zulhost::Image;
using zultest::SetParam;

// What the probe shows. The source mentions neither the body velocity helper nor the lag by
// name, so the wrapper's generic inertia stays on; it has no Motion_Sens of its own, so the
// framework adds its motion parameters and the reveal.
enum Show {
  kShowInput = 0,       // the current input (the stabilised one when the stab pass ran)
  kShowMask = 1,        // maskField
  kShowMotion = 2,      // motionField
  kShowPhysics = 3,     // physField
  kShowLag = 4,         // rg: how far the wrapper moved the effect's coordinate (uv); ba: velocity
  kShowRed = 5,         // opaque red, to see where the reveal lets the effect through
};

const char kProbeSource[] = R"(
void main()
{
    vec2 uv = fxUV0 / maxUV;
    int show = int(Show + 0.5);
    if (show == 0) fragColor = srcPM(uv);
    else if (show == 1) fragColor = texture(maskField, uv);
    else if (show == 2) fragColor = texture(motionField, uv);
    else if (show == 3) fragColor = texture(physField, uv);
    else if (show == 4) fragColor = vec4((i_uv - fxUV0) / maxUV, texture(physField, uv).rg);
    else fragColor = vec4(1.0, 0.0, 0.0, 1.0);
}
)";

class Probe : public FXBase {
 public:
  Probe() {
    AddRangeParam("Show", 0.0f, 0.0f, 5.0f);
    SetupEffect(kProbeSource, 0, 0, 0);
  }
};

using Rgba = std::array<uint8_t, 4>;

// A picture of one premultiplied colour.
Image Flat(int w, int h, Rgba c) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) std::copy(c.begin(), c.end(), img.Pixel(x, y));
  }
  return img;
}

// An opaque grey disc of radius r (picture heights) at (cx, cy) (uv) on a transparent ground.
Image Disc(int w, int h, float cx, float cy, float r) {
  Image img(w, h);
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = 1.0f - (y + 0.5f) / h;  // the image is top-down
      const bool in = std::hypot((u - cx) * aspect, v - cy) < r;
      const uint8_t a = in ? 255 : 0, c = in ? 200 : 0;
      uint8_t* p = img.Pixel(x, y);
      p[0] = p[1] = p[2] = c;
      p[3] = a;
    }
  }
  return img;
}

struct Px {
  float r = 0, g = 0, b = 0, a = 0;
};

// A float output, bottom row first.
struct Floats {
  int w = 0, h = 0;
  std::vector<float> v;
  Px At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    return {v[i], v[i + 1], v[i + 2], v[i + 3]};
  }
  Px Centre() const { return At(w / 2, h / 2); }
  // Largest |channel| over the output.
  float MaxAbs(int channel) const {
    float m = 0;
    for (size_t i = static_cast<size_t>(channel); i < v.size(); i += 4) m = std::max(m, std::fabs(v[i]));
    return m;
  }
};

float Luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

class PipelineProbeGpuTest : public zultest::GpuTest {
 protected:
  void TearDown() override {
    host_.Release();
    zultest::GpuTest::TearDown();
  }

  // One run: a probe at kit viewport `kit` showing `show`, with `params` set, drawing into a
  // float output of outW × outH; frame k shows picture(k) at time 1 + k × step. Returns the
  // outputs of every frame.
  struct Run {
    ff::Viewport kit{0, 0, 64, 36};
    int outW = 64, outH = 36;
    std::vector<std::pair<const char*, float>> params;
    double step = 1.0 / 60.0;
    int frames = 0;
    std::function<Image(int)> picture;
    // Before frame k (parameter changes, resizes); may be empty.
    std::function<void(Probe&, int)> before;
    // After frame k, with what the frame decided.
    std::function<void(const FXBase::FrameReport&, int)> report;
  };
  std::vector<Floats> Frames(const Run& run, Show show) {
    std::vector<Floats> out;
    host_.Prepare(run.outW, run.outH, run.picture(0), false, true);
    Probe fx;
    EXPECT_EQ(fx.InitGL(run.kit), ff::kSuccess);
    SetParam(fx, "Show", static_cast<float>(show));
    for (const auto& p : run.params) SetParam(fx, p.first, p.second);
    for (int k = 0; k < run.frames; ++k) {
      if (run.before) run.before(fx, k);
      host_.Upload(run.picture(k));
      EXPECT_EQ(host_.Frame(fx, 1.0 + k * run.step), ff::kSuccess) << "frame " << k;
      if (run.report) run.report(fx.LastFrame(), k);
      out.push_back({run.outW, run.outH, host_.ReadFloats()});
    }
    fx.DeInitGL();
    host_.Release();
    return out;
  }

  zultest::FrameHost host_;
};

// Each unit holds this frame's member of its field, not the one before: the picture changes
// colour and coverage every frame, and edge smoothing is off, so the input, the mask field and
// the motion field's luma follow it frame by frame.
TEST_F(PipelineProbeGpuTest, EveryFieldArrivesAsItsNewestMember) {
  const std::vector<Rgba> colours = {{120, 60, 30, 200}, {40, 90, 160, 230}, {150, 150, 20, 180},
                                     {10, 200, 60, 240}, {90, 30, 120, 150}, {60, 60, 60, 255}};
  Run run;
  run.params = {{"Edge_Smooth", 0.0f}};
  run.frames = static_cast<int>(colours.size());
  run.picture = [&](int k) { return Flat(24, 16, colours[static_cast<size_t>(k)]); };
  const std::vector<Floats> input = Frames(run, kShowInput);
  const std::vector<Floats> mask = Frames(run, kShowMask);
  const std::vector<Floats> motion = Frames(run, kShowMotion);
  for (size_t k = 0; k < colours.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const float r = colours[k][0] / 255.0f, g = colours[k][1] / 255.0f, b = colours[k][2] / 255.0f,
                a = colours[k][3] / 255.0f;
    const Px in = input[k].Centre(), m = mask[k].Centre(), mo = motion[k].Centre();
    EXPECT_NEAR(in.r, r, 1e-5f);
    EXPECT_NEAR(in.a, a, 1e-5f);
    // Mask field: coverage in r, g and b (blurs of a uniform mask), luma times coverage in a.
    EXPECT_NEAR(m.r, a, 1e-3f);
    EXPECT_NEAR(m.b, a, 1e-3f);
    EXPECT_NEAR(m.a, Luma(r, g, b), 1e-3f);
    // Motion field: the luma of the premultiplied colour in b, 1 in a.
    EXPECT_NEAR(mo.b, Luma(r, g, b), 1e-3f);
    EXPECT_NEAR(mo.a, 1.0f, 1e-6f);
  }
}

// A disc that starts to move after a still start: the physics field shows the movement in the
// very frame whose mask shows it, and the lagging body is drawn behind the movement.
constexpr int kDiscW = 480, kDiscH = 270;
constexpr int kStill = 6;
constexpr float kDiscStep = 1.5f / kDiscW;  // a texel and a half of the field per frame
Image MovingDisc(int k) {
  const float x = 0.35f + kDiscStep * static_cast<float>(std::max(0, k - kStill + 1));
  return Disc(kDiscW, kDiscH, x, 0.5f, 0.2f);
}

TEST_F(PipelineProbeGpuTest, TheBodysMovementReachesThePhysicsInTheSameFrame) {
  Run run;
  run.kit = {0, 0, kDiscW, kDiscH};
  run.outW = kDiscW;
  run.outH = kDiscH;
  run.params = {{"Edge_Smooth", 0.0f}};
  run.frames = kStill + 2;
  run.picture = MovingDisc;
  const std::vector<Floats> phys = Frames(run, kShowPhysics);
  for (int k = 0; k < kStill; ++k) {
    EXPECT_EQ(phys[static_cast<size_t>(k)].MaxAbs(0), 0.0f) << "still frame " << k;
  }
  // Frame kStill is the first in which the disc stands elsewhere.
  for (int k = kStill; k < run.frames; ++k) {
    const Floats& f = phys[static_cast<size_t>(k)];
    EXPECT_GT(f.MaxAbs(0), 0.05f) << "frame " << k << ": no velocity where the disc moved";
    double sum = 0;
    for (size_t i = 0; i < f.v.size(); i += 4) sum += f.v[i];
    EXPECT_GT(sum, 0.0) << "frame " << k << ": the disc moves to the right";
  }
}

// The wrapper averages the spring displacement per pixel on ordinary outputs and reads the
// pipeline's low-passed field on outputs above four million pixels: the same run of the disc
// draws the same lag either way. Both outputs have the same field size (480 x 270) and read the
// same input texture, so their fields are the same; the larger is four times the smaller.
TEST_F(PipelineProbeGpuTest, LowPassedAndPerPixelInertiaDrawTheSameLag) {
  constexpr int kSmallW = 704, kSmallH = 396, kScale = 4;
  const int compared[] = {kStill + 3, kStill + 6, kStill + 12};
  auto lagRun = [&](int w, int h, bool lowPass) {
    Run run;
    run.kit = {0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    run.outW = w;
    run.outH = h;
    run.params = {{"Edge_Smooth", 0.0f}, {"Inertia", 2.0f}};
    run.frames = compared[2] + 1;
    run.picture = MovingDisc;
    run.report = [lowPass](const FXBase::FrameReport& r, int k) {
      EXPECT_EQ(r.inertiaLowPassRan, lowPass) << "frame " << k;
    };
    std::vector<Floats> frames = Frames(run, kShowLag);
    std::vector<Floats> kept;
    for (int k : compared) kept.push_back(std::move(frames[static_cast<size_t>(k)]));
    return kept;
  };
  const std::vector<Floats> small = lagRun(kSmallW, kSmallH, false);
  const std::vector<Floats> large = lagRun(kSmallW * kScale, kSmallH * kScale, true);
  for (size_t f = 0; f < small.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(compared[f]));
    const float most = std::max(small[f].MaxAbs(0), small[f].MaxAbs(1));
    EXPECT_GT(most, 2e-3f) << "the run should move the picture";
    // The low-passed field is read between its texels, so where the lag changes sharply the two
    // paths differ a little: nowhere by much, and almost nowhere by more than a trace.
    float worst = 0;
    int samples = 0, beyondTrace = 0;
    double alongMovement = 0;
    for (int y = 1; y < kSmallH; y += 3) {
      for (int x = 1; x < kSmallW; x += 3) {
        const Px s = small[f].At(x, y), l = large[f].At(kScale * x + 2, kScale * y + 2);
        const float d = std::max(std::fabs(s.r - l.r), std::fabs(s.g - l.g));
        worst = std::max(worst, d);
        beyondTrace += d > 0.03f * most ? 1 : 0;
        ++samples;
        alongMovement += s.r;
      }
    }
    EXPECT_LE(worst, 0.15f * most) << "largest lag " << most;
    EXPECT_LE(beyondTrace, samples / 200) << "of " << samples << " samples";
    if (f == 0) {
      // The body lags behind: the effect is drawn from ahead of each pixel.
      EXPECT_GT(alongMovement, 0.0);
    }
  }
}

// Edge smoothing through the pipeline. A white picture's coverage steps up by 15 levels after
// four steady frames (less than either pass lets through at once); in the frame of the step the
// stab pass (seen in the input it hands on) and then the field smoothing (seen in the mask
// field's luma channel, which for white is the coverage it was given) each keep their share of
// the old value: (0.9 x Edge_Smooth) to the power 60 x frame step.
TEST_F(PipelineProbeGpuTest, EdgeSmoothingKeepsItsShareOfTheOldEdge) {
  constexpr uint8_t kBefore = 153, kAfter = 168;
  constexpr int kStep = 4;
  struct Case {
    const char* what;
    float scope, edgeSmooth, motionMode;
    double step;
    float stabKeeps, fieldKeeps;
  };
  const Case cases[] = {
      {"Person, 0.8 at 60 fps", 1, 0.8f, 0, 1.0 / 60, 0.72f, 0.72f},
      {"Person, 1.0", 1, 1.0f, 0, 1.0 / 60, 0.9f, 0.9f},
      {"Person, 0.8 at 30 fps keeps as much per second", 1, 0.8f, 0, 1.0 / 30, 0.5184f, 0.5184f},
      {"Person, 0: no stab pass and no lag", 1, 0.0f, 0, 1.0 / 60, 0, 0},
      {"Person, 0.001: off as well", 1, 0.001f, 0, 1.0 / 60, 0, 0},
      {"Full Frame: no stab pass, the field still lags", 0, 0.8f, 0, 1.0 / 60, 0, 0.72f},
      {"Full Frame with the reveal: the stab pass runs for it, with the lag", 0, 0.8f, 1, 1.0 / 60,
       0.72f, 0.72f},
      {"Person, 0 with the reveal: the stab pass runs without lag", 1, 0.0f, 1, 1.0 / 60, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run run;
    // With the reveal on, Motion just above its threshold lets 0.2 % of the input through.
    run.params = {{"Scope", c.scope}, {"Edge_Smooth", c.edgeSmooth}, {"Motion_Mode", c.motionMode},
                  {"Motion", 0.002f}};
    run.step = c.step;
    run.frames = kStep + 1;
    run.picture = [](int k) {
      const uint8_t a = k < kStep ? kBefore : kAfter;
      return Flat(16, 9, {a, a, a, a});
    };
    const std::vector<Floats> input = Frames(run, kShowInput);
    const std::vector<Floats> mask = Frames(run, kShowMask);
    const float before = kBefore / 255.0f, after = kAfter / 255.0f;
    const float stabbed = input[kStep].Centre().a;
    const float fieldBefore = mask[kStep - 1].Centre().a, field = mask[kStep].Centre().a;
    EXPECT_NEAR(input[kStep - 1].Centre().a, before, 1e-5f) << "steady before the step";
    EXPECT_NEAR(fieldBefore, before, 1e-3f) << "steady before the step";
    // The stab target has 8 bits: the kept share is known to half a level in 15.
    EXPECT_NEAR((after - stabbed) / (after - before), c.stabKeeps, 0.04f) << "stab pass";
    // The field's half floats hold its values to a quarter of a thousandth.
    EXPECT_NEAR((stabbed - field) / (stabbed - fieldBefore), c.fieldKeeps, 0.06f)
        << "field smoothing";
  }
}

// The reveal lets the effect through where the picture moves, but its first two passes after
// it was switched on (alone, or with the stab pass) run cold. A bright block moves three pixels
// a frame; the columns it enters show the probe's red only in frames whose reveal pass ran warm
// (older trails lie behind the block).
TEST_F(PipelineProbeGpuTest, TheRevealWarmsUpAfterEverySwitchOn) {
  constexpr int kW = 48, kH = 27;
  struct Case {
    const char* what;
    float scope;
    const char* request;  // per frame: 1 the reveal is asked for
    const char* expect;   // per frame: w warm, c cold, - not looked at
  };
  const Case cases[] = {
      {"switched on while the stab pass runs", 1, "00000111111", "-----ccwwww"},
      {"switched on with the stab pass", 0, "00000111111", "-----ccwwww"},
      {"switched off and on again", 1, "11111100111", "ccwwww--ccw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run run;
    run.outW = kW;
    run.outH = kH;
    run.kit = {0, 0, kW, kH};
    run.params = {{"Scope", c.scope}, {"Motion", 1.0f}, {"Motion_Sens", 1.0f}};
    run.frames = static_cast<int>(std::string(c.request).size());
    run.before = [&c](Probe& fx, int k) { SetParam(fx, "Motion_Mode", c.request[k] == '1' ? 1.0f : 0.0f); };
    run.picture = [](int k) {
      Image img = Flat(kW, kH, {90, 90, 90, 255});
      for (int y = 8; y < 20; ++y) {
        for (int x = 2 + 3 * k; x < 10 + 3 * k && x < kW; ++x) std::fill_n(img.Pixel(x, y), 3, 250);
      }
      return img;
    };
    const std::vector<Floats> out = Frames(run, kShowRed);
    for (int k = 0; k < run.frames; ++k) {
      if (c.expect[k] == '-') continue;
      int red = 0;
      for (int y = 0; y < kH; ++y) {
        for (int x = 7 + 3 * k; x < 10 + 3 * k; ++x) {
          const Px p = out[static_cast<size_t>(k)].At(x, y);
          red += p.r > 0.8f && p.g < 0.4f ? 1 : 0;
        }
      }
      if (c.expect[k] == 'w') {
        EXPECT_GE(red, 20) << "frame " << k << " should reveal where the block went";
      } else {
        EXPECT_EQ(red, 0) << "frame " << k << " should run cold";
      }
    }
  }
}

// A new stab size (here a larger input) makes the reveal field again at that size: after the
// switch, a probe that started on a smaller input draws the same revealed picture as one that
// saw only the larger input.
TEST_F(PipelineProbeGpuTest, TheRevealFieldFollowsTheStabSize) {
  constexpr int kW = 96, kH = 54, kSwitch = 10, kMoving = 50;
  auto picture = [](int k, bool smallerFirst) {
    if (smallerFirst && k < kSwitch) return Flat(kW / 4, kH / 4, {90, 90, 90, 255});
    Image img = Flat(kW, kH, {90, 90, 90, 255});
    if (k >= kMoving) {
      const int x0 = 10 + 5 * (k - kMoving);
      for (int y = 20; y < 34; ++y) {
        for (int x = x0; x < x0 + 9; ++x) std::fill_n(img.Pixel(x, y), 3, 250);
      }
    }
    return img;
  };
  std::vector<Floats> last;
  for (bool smallerFirst : {true, false}) {
    Run run;
    run.outW = kW;
    run.outH = kH;
    run.kit = {0, 0, kW, kH};
    run.params = {{"Scope", 0.0f}, {"Motion_Mode", 1.0f}, {"Motion_Sens", 1.0f}};
    run.frames = kMoving + 6;
    run.picture = [&](int k) { return picture(k, smallerFirst); };
    last.push_back(Frames(run, kShowRed).back());
  }
  float worst = 0;
  int red = 0;
  for (size_t i = 0; i < last[0].v.size(); ++i) worst = std::max(worst, std::fabs(last[0].v[i] - last[1].v[i]));
  for (size_t i = 0; i < last[1].v.size(); i += 4) red += last[1].v[i + 1] < 0.4f ? 1 : 0;
  EXPECT_GT(red, 50) << "the moving block should reveal the probe";
  EXPECT_LE(worst, 0.01f);
}

// A change of the kit viewport's aspect remakes the fields in the middle of a run: the frame
// step starts again at 1/60, and the smoothed field, the motion field and the physics start
// cold. The left half of the picture flickers in coverage and brightness; the right half is
// empty, so the boundary gives the physics something to track.
TEST_F(PipelineProbeGpuTest, AFieldHeightChangeRestartsTheFields) {
  constexpr int kResize = 5;
  Run run;
  run.outW = 480;
  run.outH = 270;
  run.step = 1.0 / 30;
  run.frames = kResize + 3;
  run.before = [](Probe& fx, int k) {
    if (k == kResize) fx.Resize({0, 0, 64, 48});  // 480 x 270 fields become 480 x 360
  };
  std::vector<float> frameSteps;
  run.report = [&frameSteps](const FXBase::FrameReport& r, int) { frameSteps.push_back(r.frameStep); };
  run.picture = [](int k) {
    Image img(32, 18);
    const Rgba even{153, 153, 153, 153}, odd{50, 50, 50, 168};
    for (int y = 0; y < 18; ++y) {
      for (int x = 0; x < 16; ++x) {
        const Rgba& c = k % 2 == 0 ? even : odd;
        std::copy(c.begin(), c.end(), img.Pixel(x, y));
      }
    }
    return img;
  };
  const std::vector<Floats> input = Frames(run, kShowInput);
  const std::vector<Floats> mask = Frames(run, kShowMask);
  const std::vector<Floats> motion = Frames(run, kShowMotion);
  const std::vector<Floats> phys = Frames(run, kShowPhysics);
  ASSERT_EQ(frameSteps.size(), 4u * run.frames);
  struct Expect {
    int frame;
    float frameStep;
    bool cold;
  } expects[] = {{kResize - 1, 1.0f / 30, false},
                 {kResize, 1.0f / 60, true},
                 {kResize + 1, 1.0f / 30, true},
                 {kResize + 2, 1.0f / 30, false}};
  for (const Expect& e : expects) {
    SCOPED_TRACE("frame " + std::to_string(e.frame));
    const size_t k = static_cast<size_t>(e.frame);
    EXPECT_NEAR(frameSteps[k], e.frameStep, 1e-6f);
    // Left half, where the picture flickers.
    const Px in = input[k].At(120, 135), m = mask[k].At(120, 135), mo = motion[k].At(120, 135);
    if (e.cold) {
      EXPECT_NEAR(m.r, in.a, 1e-3f) << "a cold smoothed field is this frame's mask";
      EXPECT_EQ(mo.g, 0.0f) << "a cold motion field sees no motion";
      EXPECT_EQ(phys[k].MaxAbs(0), 0.0f) << "cold physics has no velocity";
      EXPECT_EQ(phys[k].MaxAbs(1), 0.0f) << "cold physics has no velocity";
    } else {
      EXPECT_GT(std::fabs(m.r - in.a), 5e-3f) << "a warm smoothed field lags";
      EXPECT_GT(mo.g, 0.5f) << "a warm motion field sees the flicker";
    }
  }
}

}  // namespace
}  // namespace zul
