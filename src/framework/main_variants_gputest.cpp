// Main-pass variants against the complete main program: two ripple instances fed the same demo
// frames, one drawing the variant for its switches, the other (UseMainVariants(false)) the
// complete program. Where a variant only leaves out a branch that no pixel takes, the pictures
// agree frame after frame (the fields, blobs and spring move meanwhile), within what two
// programs of the same maths may differ by on any conformant driver (support/rounding.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/ripple/qira_ripple.h"
#include "support/frame_host.h"
#include "support/gl_test.h"
#include "support/rounding.h"
#include "tools/host/demo_scene.h"
#include "tools/host/image.h"

namespace zul {
namespace {

using zulhost::Image;
using zultest::SetParam;

class MainVariantsGpuTest : public zultest::GpuTest {
 protected:
  void TearDown() override {
    host_.Release();
    zultest::GpuTest::TearDown();
  }
  zultest::FrameHost host_;
};

struct Setting {
  const char* name;
  float value;
};

struct Case {
  const char* what;
  bool lowPassed;  // the large-output inertia path (made to run at this small size)
  Setting settings[4];
};

// A setting with a null name ends a case's list.
void Apply(QIRA_Ripple& fx, const Case& c) {
  for (const Setting& s : c.settings) {
    if (s.name != nullptr) SetParam(fx, s.name, s.value);
  }
}

TEST_F(MainVariantsGpuTest, VariantsDrawTheCompleteProgramsPicture) {
  constexpr int kW = 160, kH = 90, kFrames = 30;
  const Case cases[] = {
      {"defaults: no studio 3D, Volume_3D 0, nine inertia taps", false, {}},
      {"no inertia", false, {{"Inertia", 0.0f}}},
      {"inertia 2, studio 3D", false, {{"Inertia", 2.0f}, {"Studio_3D", 0.7f}}},
      {"Volume_3D on", false, {{"Volume_3D", 0.6f}}},
      {"Volume_3D just above 0", false, {{"Volume_3D", 0.0005f}}},
      {"everything on, half mix", false,
       {{"Studio_3D", 0.5f}, {"Volume_3D", 0.8f}, {"Mix", 0.5f}}},
      {"no inertia, studio 3D, Volume_3D", false,
       {{"Inertia", 0.0f}, {"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}},
      {"low-passed inertia field", true, {}},
      {"low-passed inertia field, studio 3D, Volume_3D", true,
       {{"Studio_3D", 0.4f}, {"Volume_3D", 0.3f}}},
      {"low-passed path without inertia", true, {{"Inertia", 0.0f}}},
  };
  Image picture;
  zulhost::RenderDemoFrame(0.0, kW, kH, false, &picture);
  host_.Prepare(kW, kH, picture);
  std::vector<Image> last;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QIRA_Ripple variants, complete;
    complete.UseMainVariants(false);
    if (c.lowPassed) {
      variants.SetInertiaLowPassAbove(0);
      complete.SetInertiaLowPassAbove(0);
    }
    const ff::Viewport viewport{0, 0, kW, kH};
    ASSERT_EQ(variants.InitGL(viewport), ff::kSuccess);
    ASSERT_EQ(complete.InitGL(viewport), ff::kSuccess);
    Apply(variants, c);
    Apply(complete, c);
    zultest::RoundingComparison comparison;
    for (int i = 0; i < kFrames; ++i) {
      const double t = 2.0 + i / 30.0;  // the figure walks: motion blobs, a moving spring
      zulhost::RenderDemoFrame(t, kW, kH, false, &picture);
      host_.Upload(picture);
      ASSERT_EQ(host_.Frame(variants, t), ff::kSuccess);
      const bool inertia = variants.ParamByName("Inertia", 1.0f) > 0.0f;
      ASSERT_EQ(variants.LastFrame().inertiaLowPassRan, c.lowPassed && inertia);
      // The nine taps skip still blocks: the complete program takes every tap everywhere.
      ASSERT_EQ(variants.LastFrame().inertiaStillRan, !c.lowPassed && inertia);
      ASSERT_TRUE(variants.LastFrame().physicsQuietRan);
      // Studio 3D draws the quiet blocks of the mask field without its taps: the complete
      // program takes them everywhere.
      const bool studio = variants.ParamByName("Studio_3D", 0.0f) > 0.001f;
      ASSERT_EQ(variants.LastFrame().studioTilesDrawn, studio);
      const Image a = host_.Read();
      ASSERT_EQ(host_.Frame(complete, t), ff::kSuccess);
      const Image b = host_.Read();
      comparison.Add(a, b);
    }
    EXPECT_TRUE(comparison.Within());
    if (comparison.Differing() > 0) {
      std::printf("[ variants ] %s: %s\n", c.what, comparison.Figures().c_str());
    }
    last.push_back(host_.Read());
    variants.DeInitGL();
    complete.DeInitGL();
  }
  // The scene moves the spring enough for the lag to show: with and without inertia differ.
  EXPECT_GT(zulhost::CompareImages(last[0], last[1], 0).maxAbs, 0);
}

// Every variant a control can reach is built and has drawn once within the first frames after
// GL initialisation, nearest first, so that no control switch builds a program on its frame;
// the early frames look as they would have without it.
TEST_F(MainVariantsGpuTest, NoControlSwitchBuildsAProgramOnItsFrame) {
  constexpr int kW = 160, kH = 90;
  Image picture;
  zulhost::RenderDemoFrame(0.0, kW, kH, false, &picture);
  host_.Prepare(kW, kH, picture);
  QIRA_Ripple fx, complete;
  complete.UseMainVariants(false);
  const ff::Viewport viewport{0, 0, kW, kH};
  ASSERT_EQ(fx.InitGL(viewport), ff::kSuccess);
  ASSERT_EQ(complete.InitGL(viewport), ff::kSuccess);
  double t = 2.0;
  zultest::RoundingComparison comparison;
  const auto frame = [&](bool compare) {
    zulhost::RenderDemoFrame(t, kW, kH, false, &picture);
    host_.Upload(picture);
    ASSERT_EQ(host_.Frame(fx, t), ff::kSuccess);
    if (compare) {
      const Image a = host_.Read();
      ASSERT_EQ(host_.Frame(complete, t), ff::kSuccess);
      comparison.Add(a, host_.Read());
    }
    t += 1.0 / 30.0;
  };
  // The first frame builds what it draws with; the rest is built a step a frame after it.
  frame(true);
  EXPECT_TRUE(fx.LastFrame().mainBuiltNow);
  int frames = 1;
  while (!fx.LastFrame().aheadDone && frames < 80) {
    frame(true);
    EXPECT_FALSE(fx.LastFrame().mainBuiltNow) << "frame " << frames;
    ++frames;
  }
  ASSERT_TRUE(fx.LastFrame().aheadDone) << "after " << frames << " frames";
  EXPECT_TRUE(comparison.Within());
  // Every combination the main program's switches can take at this size.
  for (float studio : {0.0f, 0.6f}) {
    for (float inertia : {0.0f, 1.0f}) {
      for (float volume : {0.0f, 0.5f}) {
        SetParam(fx, "Studio_3D", studio);
        SetParam(fx, "Inertia", inertia);
        SetParam(fx, "Volume_3D", volume);
        frame(false);
        EXPECT_FALSE(fx.LastFrame().mainBuiltNow) << studio << " " << inertia << " " << volume;
      }
    }
  }
  // Every material: the debris layer's programs are ready and have drawn.
  SetParam(fx, "Debris", 1.0f);
  for (int material = 2; material <= 11; ++material) {
    SetParam(fx, "Material", static_cast<float>(material));
    frame(false);
    EXPECT_TRUE(fx.LastFrame().debrisRan) << material;
    EXPECT_FALSE(fx.LastFrame().debrisBuiltNow) << material;
  }
  fx.DeInitGL();
  complete.DeInitGL();
}

}  // namespace
}  // namespace zul
