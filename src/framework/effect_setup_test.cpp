// Effect setup without GL: the common parameters, their conditions and display names, and the
// switches that shape the assembled programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/ripple/qira_ripple.h"
#include "framework/effect_setup.h"
#include "framework/fx_base.h"

namespace zul {
namespace {

// Mentions neither the body's velocity nor its lag, so generic inertia stays on unless a test puts
// such a word in front.
const char* kPlainSource = "void main() { fragColor = srcPM(i_uv / maxUV); }\n";

// An effect whose own parameters, source and setup arguments are chosen by each test, so that one
// condition can be varied at a time.
class TestEffect : public FXBase {
 public:
  TestEffect(const std::vector<std::string>& ownParams, const std::string& source, int studio3D,
             int material, int preset) {
    // The own parameters go in before SetupEffect, which looks for Motion_Sens among them to
    // decide the motion features.
    for (const std::string& name : ownParams) AddRangeParam(name, 0.5f, 0.0f, 1.0f);
    SetupEffect(source, studio3D, material, preset);
  }
};

// Keeps the list's order, since the tests check where parameters stand as well as which exist.
std::vector<std::string> Names(const kit::Plugin& p) {
  std::vector<std::string> names;
  for (const kit::Param& param : p.Params().All()) names.push_back(param.name);
  return names;
}

// Ripple brings 15 parameters, Motion_Sens among them, so the framework adds 11 and leaves out
// Motion_Mode and Motion. The exact order matters because the handles are indices into this list.
TEST(EffectSetup, RippleShowsItsOwnParametersThenTheCommonSet) {
  QIRA_Ripple ripple;
  const std::vector<std::string> expected = {
      "Blob_Source", "Threshold",   "Max_Blobs", "Blob_Smooth", "Speed",       "Rings",
      "Radius",      "Hue",         "Rainbow",   "Distort",     "Dim",         "Motion_Sens",
      "Motion_Decay", "Volume_3D",  "Mix",       "Studio_3D",   "Debris",      "Collide",
      "Ground",      "Material",    "Edge_Smooth", "Inertia",   "Scope",       "Mask_Source",
      "Luma_Key",    "Render_Scale"};
  EXPECT_EQ(Names(ripple), expected);
  // Index 11 is one of the effect's own parameters and 25 the last common one, which shows that
  // both kinds get a display name.
  EXPECT_EQ(ripple.Params().At(11)->displayName, "Motion Sens");
  EXPECT_EQ(ripple.Params().At(25)->displayName, "Render Scale");
  // With the framework reveal off, motion can be on only through the motion switch.
  EXPECT_TRUE(ripple.Features().motion);
  EXPECT_FALSE(ripple.Features().frameworkReveal);
  EXPECT_TRUE(ripple.Features().genericInertia);
  EXPECT_EQ(ripple.PreferredMaterial(), 3);
  // The fallback of -1 lies outside these parameters' ranges, so a missing name cannot pass for a
  // real value.
  EXPECT_EQ(ripple.ParamByName("Scope", -1.0f), 1.0f);
  EXPECT_EQ(ripple.ParamByName("Mask_Source", -1.0f), 0.0f);
  EXPECT_EQ(ripple.ParamByName("Material", -1.0f), 0.0f);
  EXPECT_EQ(ripple.ParamByName("No_Such", -1.0f), -1.0f);
  // The main variant carries the switches.
  const std::string& code = ripple.FragmentCode();
  // The defines have to agree with the features checked above: inertia and 3D on, reveal off.
  EXPECT_NE(code.find("#define FX_GENERIC_INERTIA 1"), std::string::npos);
  EXPECT_NE(code.find("#define FX_MAKE_3D 1"), std::string::npos);
  EXPECT_NE(code.find("#define FX_MOTION_REVEAL 0"), std::string::npos);
  EXPECT_NE(code.find("void fxMainZul()"), std::string::npos);
}

TEST(EffectSetup, EffectWithoutParametersGetsTheFrameworkMotionSet) {
  TestEffect fx({}, kPlainSource, 0, 0, 0);
  const std::vector<std::string> names = Names(fx);
  // Four motion parameters, four for debris, five for the body and one for output make 14;
  // Studio_3D is absent because its argument is 0.
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(names.front(), "Motion_Mode");
  EXPECT_EQ(names.back(), "Render_Scale");
  EXPECT_TRUE(fx.Features().frameworkReveal);
  EXPECT_TRUE(fx.Features().motion);
}

TEST(EffectSetup, MotionSensMatchesByExactNameOnly) {
  // The name differs only in the case of one letter, so setup treats Motion_Sens as absent and
  // adds its own beside it.
  TestEffect other({"Motion_sens"}, kPlainSource, 0, 0, 0);
  EXPECT_GE(other.Params().Find("Motion_Sens"), 0);
  EXPECT_GE(other.Params().Find("Motion_Decay"), 0);
  EXPECT_TRUE(other.Features().frameworkReveal);

  TestEffect own({"Motion_Sens"}, kPlainSource, 0, 0, 0);
  EXPECT_LT(own.Params().Find("Motion_Mode"), 0);
  EXPECT_FALSE(own.Features().frameworkReveal);
  // This effect sets no motion switch, so giving up the framework reveal leaves motion off
  // altogether.
  EXPECT_FALSE(own.Features().motion);
}

// The rows cover each preset with a meaning of its own and one without: 7 gives the same result as
// 0. Materials 12 and -1 fall outside 0..9 and are stored as 9 and 0, while 5 and 3 pass
// unchanged.
TEST(EffectSetup, PresetsAndPreferredMaterial) {
  struct Case {
    int preset, material;
    float scope, maskSource;
    int storedMaterial;
  } cases[] = {
      {0, 12, 1, 0, 9}, {1, -1, 1, 1, 0}, {2, 5, 0, 0, 5}, {7, 3, 1, 0, 3},
  };
  for (const Case& c : cases) {
    TestEffect fx({}, kPlainSource, 0, c.material, c.preset);
    EXPECT_EQ(fx.ParamByName("Scope", -1.0f), c.scope) << c.preset;
    EXPECT_EQ(fx.ParamByName("Mask_Source", -1.0f), c.maskSource) << c.preset;
    EXPECT_EQ(fx.PreferredMaterial(), c.storedMaterial) << c.material;
    // The preset has to shape the default as well as the current value, so the parameter itself is
    // fetched here.
    const kit::Param* scope = fx.Params().At(static_cast<uint32_t>(fx.Params().Find("Scope")));
    EXPECT_EQ(scope->defaultValue, c.scope);
  }
}

// The source is searched as plain text, so a word inside a shader comment counts as a mention.
// Each added comment ends in a newline, which keeps the shader code after it intact.
TEST(EffectSetup, InertiaMentionedAnywhereTurnsGenericInertiaOff) {
  TestEffect plain({}, kPlainSource, 0, 0, 0);
  TestEffect comment({}, std::string("// no inertia here\n") + kPlainSource, 0, 0, 0);
  TestEffect bodyVel({}, std::string("// uses bodyVel\n") + kPlainSource, 0, 0, 0);
  EXPECT_TRUE(plain.Features().genericInertia);
  EXPECT_FALSE(comment.Features().genericInertia);
  EXPECT_FALSE(bodyVel.Features().genericInertia);
  // The decision has to reach the assembled text too, where the define is written as 0 and not
  // left out.
  EXPECT_NE(comment.FragmentCode().find("#define FX_GENERIC_INERTIA 0"), std::string::npos);
}

// The frame reads every control through the handle its parameter's addition returned: each
// parameter set to a value of its own shows up in its own field, and nowhere else.
TEST(EffectSetup, EachControlComesFromItsOwnParameter) {
  kit::ParamList params;
  SetupRequest request;
  // Without this Studio_3D would not be added and its row below would fail the index check.
  request.studio3D = 1;
  const EffectSetupResult r = SetUpEffectParams(params, kPlainSource, request);
  // Option rows use whole numbers that are valid choices, such as 3 for the last Render_Scale
  // entry. Mask_Source can be seen through maskMode only because Scope stays at its default,
  // "Person"; at "Full Frame" the field would read 2.
  struct Case {
    const char* name;
    float value;
    float (*field)(const FrameControls&);
  } cases[] = {
      {"Motion_Sens", 0.11f, [](const FrameControls& c) { return c.motionSens; }},
      {"Motion_Decay", 0.13f, [](const FrameControls& c) { return c.motionDecay; }},
      {"Studio_3D", 0.17f, [](const FrameControls& c) { return c.studio3D; }},
      {"Debris", 0.19f, [](const FrameControls& c) { return c.debris; }},
      {"Collide", 0.23f, [](const FrameControls& c) { return c.collide; }},
      {"Ground", 0.29f, [](const FrameControls& c) { return c.ground; }},
      {"Material", 7.0f, [](const FrameControls& c) { return static_cast<float>(c.material); }},
      {"Edge_Smooth", 0.31f, [](const FrameControls& c) { return c.edgeSmooth; }},
      {"Inertia", 1.37f, [](const FrameControls& c) { return c.inertia; }},
      {"Mask_Source", 1.0f, [](const FrameControls& c) { return c.maskMode; }},
      {"Luma_Key", 0.41f, [](const FrameControls& c) { return c.lumaKey; }},
      {"Render_Scale", 3.0f, [](const FrameControls& c) { return static_cast<float>(c.renderScale); }},
  };
  // All values are set before anything is read, so a handle pointing at another row's parameter
  // would return that row's value.
  for (const Case& c : cases) {
    const int index = params.Find(c.name);
    ASSERT_GE(index, 0) << c.name;
    ASSERT_TRUE(params.Set(static_cast<uint32_t>(index), c.value)) << c.name;
  }
  // The values were written through a search by name and are read back through the handles, so the
  // two routes check each other.
  const FrameControls controls = ReadControls(params, r.params, r.features);
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.field(controls), c.value) << c.name;
  // Scope has no row in the table, so this is the default that preset 0 gives.
  EXPECT_EQ(controls.scope, 1.0f);
  EXPECT_FALSE(controls.hasDelay);
}

// The reveal needs all three conditions at once: the framework's own motion set, Motion_Mode above
// 0.5 and Motion strictly above 0.001. That is why the row at exactly 0.001 expects false.
TEST(EffectSetup, MaskModeAndRevealRequestFollowTheirRules) {
  struct Case {
    bool ownMotionSens;
    float scope, maskSource, motionMode, motion;
    float maskMode;
    bool reveal;
  } cases[] = {
      {false, 1, 1, 1, 0.5f, 1, true},      // "Person" keeps Mask_Source; reveal asked for
      {false, 0, 1, 1, 0.5f, 2, true},      // "Full Frame" overrides it
      {false, 1, 0, 0, 0.5f, 0, false},     // "No Motion"
      {false, 1, 0, 1, 0.001f, 0, false},   // Motion at its threshold
      {true, 1, 0, 1, 1.0f, 0, false},      // an effect's own Motion_Sens: no framework reveal
  };
  for (const Case& c : cases) {
    // Each case needs a fresh list, because setup adds to the one it is given and decides by what
    // it finds there.
    kit::ParamList params;
    if (c.ownMotionSens) params.AddRange("Motion_Sens", 0.5f, 0.0f, 1.0f);
    const EffectSetupResult r = SetUpEffectParams(params, kPlainSource, SetupRequest{});
    // Skips absent names: in the last row the effect has its own Motion_Sens, so Motion_Mode and
    // Motion were never added.
    const auto set = [&params](const char* name, float v) {
      const int i = params.Find(name);
      if (i >= 0) params.Set(static_cast<uint32_t>(i), v);
    };
    set("Scope", c.scope);
    set("Mask_Source", c.maskSource);
    set("Motion_Mode", c.motionMode);
    set("Motion", c.motion);
    const FrameControls controls = ReadControls(params, r.params, r.features);
    EXPECT_EQ(controls.maskMode, c.maskMode) << c.scope << " " << c.maskSource;
    EXPECT_EQ(controls.revealRequest, c.reveal) << c.motionMode << " " << c.motion;
  }
}

// Only an effect's own parameters can be missing: its own Motion_Sens without a Motion_Decay
// reads the decay's missing value; its own Delay reaches the echo capture.
TEST(EffectSetup, MissingEffectParametersReadTheirMissingValues) {
  kit::ParamList params;
  // Both are added before setup, as an effect would do, so the searches for Motion_Sens and Delay
  // find them.
  params.AddRange("Motion_Sens", 0.7f, 0.0f, 1.0f);
  params.AddRange("Delay", 0.25f, 0.0f, 1.0f);
  const EffectSetupResult r = SetUpEffectParams(params, kPlainSource, SetupRequest{});
  const FrameControls controls = ReadControls(params, r.params, r.features);
  EXPECT_FLOAT_EQ(controls.motionSens, 0.7f);
  // The result is 0.9, the value for a missing parameter, and not 0.92, the default of the
  // Motion_Decay the framework would have added.
  EXPECT_FLOAT_EQ(controls.motionDecay, 0.9f);
  // The flag tells an effect whose Delay is 0 from one without a Delay, since both read as 0.
  EXPECT_TRUE(controls.hasDelay);
  EXPECT_FLOAT_EQ(controls.delay, 0.25f);
}

}  // namespace
}  // namespace zul
