// The debris layer inside the frame: when it takes the frame, what every material leaves in
// the host's framebuffer, the life of its state across switches, sizes and GL
// re-initialisation, a program the driver rejects, and the culled render against the full loop
// on the demo scene. The frame host checks the host's state after every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effects/ripple/qira_ripple.h"
#include "framework/debris/materials.h"
#include "kit/log.h"
#include "kit/scoped.h"
#include "support/frame_host.h"
#include "support/gl_object_count.h"
#include "support/gl_test.h"
#include "support/rounding.h"
#include "tools/host/demo_scene.h"
#include "tools/host/image.h"

namespace zul {
namespace {

using zultest::GlObjectCount;
using zultest::SetParam;

// Piece i's four state texels, read back from the layer's current state.
struct PieceState {
  float v[4][4];
  float Life() const { return v[1][0]; }
  float Size() const { return v[2][0]; }
};
// Empty when the layer has no state yet.
std::vector<PieceState> ReadPieces(const DebrisLayer& layer) {
  if (!layer.State(0).Exists()) return {};
  std::vector<PieceState> out(kDebrisPieces);
  for (int k = 0; k < 4; ++k) {
    std::vector<float> row(kDebrisPieces * 4);
    kit::ScopedFramebuffer bind(layer.State(k).fbo);
    glReadPixels(0, 0, kDebrisPieces, 1, GL_RGBA, GL_FLOAT, row.data());
    for (int i = 0; i < kDebrisPieces; ++i) std::copy_n(&row[i * 4], 4, out[i].v[k]);
  }
  return out;
}
int Alive(const DebrisLayer& layer) {
  int n = 0;
  for (const PieceState& p : ReadPieces(layer)) n += p.Life() > 0 ? 1 : 0;
  return n;
}

// Every channel within 0..alpha.
int InvalidPixels(const zulhost::Image& img) {
  int bad = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      bad += (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) ? 1 : 0;
    }
  }
  return bad;
}

constexpr int kW = 160, kH = 90;
constexpr float kWater = 5, kFragmentOption = 2, kNone = 0, kAuto = 1;

class DebrisPipelineGpuTest : public zultest::GpuTest {
 protected:
  void TearDown() override {
    host_.Release();
    zultest::GpuTest::TearDown();
  }
  static ff::Viewport Viewport(int w, int h) {
    return ff::Viewport{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  }
  // The demo figure (walking, so moving fast enough to shed pieces) at frame i, 30 fps.
  static double TimeOf(int i) { return 0.8 + i / 30.0; }
  void Show(int i, int w = kW, int h = kH) {
    zulhost::Image picture;
    zulhost::RenderDemoFrame(TimeOf(i), w, h, false, &picture);
    host_.Upload(picture);
  }
  void Start(int w = kW, int h = kH) {
    zulhost::Image picture;
    zulhost::RenderDemoFrame(TimeOf(0), w, h, false, &picture);
    host_.Prepare(w, h, picture);
  }
  ff::Result Frame(kit::Plugin& fx, int i) {
    Show(i);
    return host_.Frame(fx, TimeOf(i));
  }

  zultest::FrameHost host_;
};

TEST_F(DebrisPipelineGpuTest, DebrisTakesTheFrameOnlyWithAMaterialAndAnAmount) {
  Start();
  struct Case {
    const char* what;
    float material, amount, renderScale;
    bool debris, blit;
    Size mainTarget;
  } cases[] = {
      {"None, whatever the amount", kNone, 1.0f, 1, false, false, {kW, kH}},
      {"an amount of 0.001 is none", kWater, 0.001f, 1, false, false, {kW, kH}},
      {"Auto at the default amount", kAuto, 0.35f, 1, true, false, {kW, kH}},
      {"at 50% debris replaces the blit", kWater, 0.35f, 3, true, false, {kW / 2, kH / 2}},
      {"None at 50% blits", kNone, 0.35f, 3, false, true, {kW / 2, kH / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QIRA_Ripple fx;
    ASSERT_EQ(fx.InitGL(Viewport(kW, kH)), ff::kSuccess);
    SetParam(fx, "Material", c.material);
    SetParam(fx, "Debris", c.amount);
    SetParam(fx, "Render_Scale", c.renderScale);
    ASSERT_EQ(Frame(fx, 0), ff::kSuccess);
    EXPECT_EQ(fx.LastFrame().debrisRan, c.debris);
    EXPECT_EQ(fx.LastFrame().mainToBlit, c.blit);
    EXPECT_EQ(fx.LastFrame().mainTargetSize, c.mainTarget);
    EXPECT_EQ(fx.Debris().FrameCounter(), c.debris ? 1u : 0u);
    fx.DeInitGL();
  }

  // Without living pieces, a render-scaled debris frame fills the host viewport with the same
  // picture the blit gives.
  std::vector<zulhost::Image> pictures;
  for (float material : {kNone, kFragmentOption}) {
    SCOPED_TRACE(material);
    QIRA_Ripple fx;
    ASSERT_EQ(fx.InitGL(Viewport(kW, kH)), ff::kSuccess);
    SetParam(fx, "Material", material);
    SetParam(fx, "Render_Scale", 3);
    ASSERT_EQ(Frame(fx, 0), ff::kSuccess);
    EXPECT_EQ(Alive(fx.Debris()), 0);
    EXPECT_EQ(fx.Debris().State(0).Exists(), material != kNone);
    pictures.push_back(host_.Read());
    fx.DeInitGL();
  }
  EXPECT_LE(zulhost::CompareImages(pictures[0], pictures[1], 0).maxAbs, 1);
}

// Every material, and "Auto" (Water for the ripple), on the moving figure: the pieces come from
// that material's record (their sizes say so) and every output pixel is valid premultiplied.
TEST_F(DebrisPipelineGpuTest, EveryMaterialGivesValidPremultipliedOutput) {
  Start();
  for (int option = 1; option <= 11; ++option) {
    const int record = DebrisMaterialIndex(option, 3);
    SCOPED_TRACE(option == 1 ? std::string("Auto") : kDebrisMaterialNames[record]);
    const DebrisMaterial& m = kDebrisMaterials[record];
    QIRA_Ripple fx;
    ASSERT_EQ(fx.InitGL(Viewport(kW, kH)), ff::kSuccess);
    SetParam(fx, "Material", static_cast<float>(option));
    SetParam(fx, "Debris", 1.0f);
    int bad = 0, mostAlive = 0;
    for (int i = 0; i < 24; ++i) {
      ASSERT_EQ(Frame(fx, i), ff::kSuccess);
      ASSERT_TRUE(fx.LastFrame().debrisRan);
      bad += InvalidPixels(host_.Read());
      if (i % 6 == 5) mostAlive = std::max(mostAlive, Alive(fx.Debris()));
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(mostAlive, 0);
    for (const PieceState& p : ReadPieces(fx.Debris())) {
      if (p.Life() <= 0) continue;
      EXPECT_GE(p.Size(), m.mSizeMin * 0.4f - 1e-6f);
      EXPECT_LE(p.Size(), m.mSizeMax * 2.0f + 1e-6f);
    }
    fx.DeInitGL();
  }
}

// Pieces stay where they were while debris is off and through a size change; counter and
// clock move only in debris frames; GL re-initialisation releases everything and keeps them.
TEST_F(DebrisPipelineGpuTest, PiecesSurviveSwitchesAndSizesAndReinitialisationLeaksNothing) {
  Start();
  const GlObjectCount before = GlObjectCount::Now();
  QIRA_Ripple fx;
  ASSERT_EQ(fx.InitGL(Viewport(kW, kH)), ff::kSuccess);
  SetParam(fx, "Material", kFragmentOption);
  SetParam(fx, "Debris", 1.0f);
  int i = 0;
  for (; i < 12; ++i) ASSERT_EQ(Frame(fx, i), ff::kSuccess);
  ASSERT_GT(Alive(fx.Debris()), 0);
  const auto frozen = ReadPieces(fx.Debris());
  const uint32_t counter = fx.Debris().FrameCounter();
  const float clock = fx.Debris().Clock();
  EXPECT_EQ(counter, 12u);

  const auto same = [](const std::vector<PieceState>& a, const std::vector<PieceState>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), [](const PieceState& x, const PieceState& y) {
      return std::equal(&x.v[0][0], &x.v[0][0] + 16, &y.v[0][0]);
    });
  };
  // Off: by amount, then by material.
  SetParam(fx, "Debris", 0.0f);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Frame(fx, i++), ff::kSuccess);
  SetParam(fx, "Debris", 1.0f);
  SetParam(fx, "Material", kNone);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Frame(fx, i++), ff::kSuccess);
  EXPECT_FALSE(fx.LastFrame().debrisRan);
  EXPECT_TRUE(same(ReadPieces(fx.Debris()), frozen));
  EXPECT_EQ(fx.Debris().FrameCounter(), counter);
  EXPECT_EQ(fx.Debris().Clock(), clock);

  // On again at another render size: the same pieces go on from where they stopped.
  SetParam(fx, "Material", kFragmentOption);
  SetParam(fx, "Render_Scale", 3);
  ASSERT_EQ(Frame(fx, i++), ff::kSuccess);
  EXPECT_TRUE(fx.LastFrame().debrisRan);
  EXPECT_EQ(fx.Debris().PreparedSize(), (Size{kW / 2, kH / 2}));
  EXPECT_EQ(fx.Debris().FrameCounter(), counter + 1);
  const auto resumed = ReadPieces(fx.Debris());
  int carriedOn = 0;
  for (int p = 0; p < kDebrisPieces; ++p) {
    if (frozen[p].Life() <= 0 || resumed[p].Life() <= 0) continue;
    // One frame step further, not reborn: a little older, near where it was.
    EXPECT_LT(resumed[p].Life(), frozen[p].Life());
    EXPECT_GT(resumed[p].Life(), frozen[p].Life() - 0.05f);
    EXPECT_NEAR(resumed[p].v[0][0], frozen[p].v[0][0], 0.1f);
    ++carriedOn;
  }
  EXPECT_GT(carriedOn, 0);

  const int index = fx.Debris().CurrentIndex();
  fx.DeInitGL();
  EXPECT_EQ(GlObjectCount::Now(), before);
  EXPECT_EQ(fx.Debris().FrameCounter(), counter + 1);
  EXPECT_EQ(fx.Debris().CurrentIndex(), index);
  // Made again from scratch: all dead.
  ASSERT_EQ(fx.InitGL(Viewport(kW, kH)), ff::kSuccess);
  SetParam(fx, "Debris", 0.0f);  // nothing born in the first frame after
  ASSERT_EQ(Frame(fx, i++), ff::kSuccess);
  SetParam(fx, "Debris", 1.0f);
  ASSERT_EQ(Frame(fx, i++), ff::kSuccess);
  EXPECT_TRUE(fx.LastFrame().debrisRan);
  fx.DeInitGL();
  EXPECT_EQ(GlObjectCount::Now(), before);
}

// A ripple whose debris render program the driver rejects.
class BrokenDebris : public QIRA_Ripple {
 public:
  BrokenDebris() {
    DebrisProgramTexts texts = DebrisPrograms();
    texts.render = "#version 410 core\nthis is not glsl\n";
    MutableDebris().SetProgramTexts(texts);
  }
};

std::vector<std::string>* g_log = nullptr;
void CaptureLog(char* line) {
  if (g_log) g_log->push_back(line);
}

TEST_F(DebrisPipelineGpuTest, ARejectedProgramDrawsWithoutDebrisAndWaitsForReinitialisation) {
  Start();
  const GlObjectCount before = GlObjectCount::Now();
  std::vector<std::string> log;
  g_log = &log;
  kit::SetLogCallback(&CaptureLog);
  // The plain ripple beside it, frame for frame, each frame compared within rounding
  // (support/rounding.h): the same programs on the same inputs, but zink first draws with a
  // quickly linked pipeline and swaps in the optimised one once its background compile is
  // done, and the two may round apart; drawn in turn, both meet the driver in the same state.
  BrokenDebris fx;
  for (int cycle = 0; cycle < 2; ++cycle) {
    log.clear();
    QIRA_Ripple plain;
    ASSERT_EQ(plain.InitGL(Viewport(kW, kH)), ff::kSuccess);
    ASSERT_EQ(fx.InitGL(Viewport(kW, kH)), ff::kSuccess);
    SetParam(fx, "Material", kWater);
    zultest::RoundingComparison comparison;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(Frame(fx, 0), ff::kSuccess);
      EXPECT_FALSE(fx.LastFrame().debrisRan);
      EXPECT_TRUE(fx.Debris().Latched());
      const zulhost::Image drawn = host_.Read();
      ASSERT_EQ(Frame(plain, 0), ff::kSuccess);
      comparison.Add(drawn, host_.Read());
    }
    plain.DeInitGL();
    EXPECT_TRUE(comparison.Within());
    ASSERT_EQ(log.size(), 1u) << "one attempt per GL initialisation";
    EXPECT_EQ(log[0].rfind("Fragment Shader error: ", 0), 0u) << log[0];
    fx.DeInitGL();
    EXPECT_FALSE(fx.Debris().Latched());
  }
  kit::SetLogCallback(nullptr);
  g_log = nullptr;
  EXPECT_EQ(GlObjectCount::Now(), before);
}

// The ripple with the render pass that visits all 96 pieces per pixel.
class ReferenceLoopRipple : public QIRA_Ripple {
 public:
  ReferenceLoopRipple() { MutableDebris().SetProgramTexts(DebrisPrograms(true)); }
};

// The culled render against the full loop on the demo figure: Water (drops fall to the floor)
// and Solid, many pieces alive and overlapping, frame after frame.
TEST_F(DebrisPipelineGpuTest, CulledRenderMatchesTheFullLoopOnTheDemo) {
  const int w = 192, h = 108;
  Start(w, h);
  for (float material : {kWater, 3.0f}) {
    SCOPED_TRACE(material);
    QIRA_Ripple culled;
    ReferenceLoopRipple reference;
    for (kit::Plugin* fx : {static_cast<kit::Plugin*>(&culled), static_cast<kit::Plugin*>(&reference)}) {
      ASSERT_EQ(fx->InitGL(Viewport(w, h)), ff::kSuccess);
      SetParam(*fx, "Material", material);
      SetParam(*fx, "Debris", 1.0f);
    }
    // Two render programs of the same maths: they agree within rounding (support/rounding.h).
    zultest::RoundingComparison comparison;
    int mostAlive = 0;
    for (int i = 0; i < 45; ++i) {
      Show(i, w, h);
      ASSERT_EQ(host_.Frame(culled, TimeOf(i)), ff::kSuccess);
      const zulhost::Image a = host_.Read();
      ASSERT_EQ(host_.Frame(reference, TimeOf(i)), ff::kSuccess);
      comparison.Add(a, host_.Read());
      if (i % 5 == 4) mostAlive = std::max(mostAlive, Alive(culled.Debris()));
    }
    EXPECT_TRUE(comparison.Within());
    EXPECT_GE(mostAlive, 20);
    culled.DeInitGL();
    reference.DeInitGL();
  }
}

}  // namespace
}  // namespace zul
