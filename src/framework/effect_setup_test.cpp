// Effect setup without GL: the common parameters, their conditions and display names, and the
// switches that shape the assembled programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/ripple/qira_ripple.h"
#include "framework/fx_base.h"

namespace zul {
namespace {

const char* kPlainSource = "void main() { fragColor = srcPM(i_uv / maxUV); }\n";

class TestEffect : public FXBase {
 public:
  TestEffect(const std::vector<std::string>& ownParams, const std::string& source, int studio3D,
             int material, int preset) {
    for (const std::string& name : ownParams) AddRangeParam(name, 0.5f, 0.0f, 1.0f);
    SetupEffect(source, studio3D, material, preset);
  }
};

std::vector<std::string> Names(const kit::Plugin& p) {
  std::vector<std::string> names;
  for (const kit::Param& param : p.Params().All()) names.push_back(param.name);
  return names;
}

TEST(EffectSetup, RippleShowsItsOwnParametersThenTheCommonSet) {
  QIRA_Ripple ripple;
  const std::vector<std::string> expected = {
      "Blob_Source", "Threshold",   "Max_Blobs", "Blob_Smooth", "Speed",       "Rings",
      "Radius",      "Hue",         "Rainbow",   "Distort",     "Dim",         "Motion_Sens",
      "Motion_Decay", "Volume_3D",  "Mix",       "Studio_3D",   "Debris",      "Collide",
      "Ground",      "Material",    "Edge_Smooth", "Inertia",   "Scope",       "Mask_Source",
      "Luma_Key",    "Render_Scale"};
  EXPECT_EQ(Names(ripple), expected);
  EXPECT_EQ(ripple.Params().At(11)->displayName, "Motion Sens");
  EXPECT_EQ(ripple.Params().At(25)->displayName, "Render Scale");
  EXPECT_TRUE(ripple.MotionSwitch());
  EXPECT_FALSE(ripple.FrameworkReveal());
  EXPECT_TRUE(ripple.GenericInertia());
  EXPECT_EQ(ripple.PreferredMaterial(), 3);
  EXPECT_EQ(ripple.ParamByName("Scope", -1.0f), 1.0f);
  EXPECT_EQ(ripple.ParamByName("Mask_Source", -1.0f), 0.0f);
  EXPECT_EQ(ripple.ParamByName("Material", -1.0f), 0.0f);
  EXPECT_EQ(ripple.ParamByName("No_Such", -1.0f), -1.0f);
  // The main variant carries the switches.
  const std::string& code = ripple.FragmentCode();
  EXPECT_NE(code.find("#define FX_GENERIC_INERTIA 1"), std::string::npos);
  EXPECT_NE(code.find("#define FX_MAKE_3D 1"), std::string::npos);
  EXPECT_NE(code.find("#define FX_MOTION_REVEAL 0"), std::string::npos);
  EXPECT_NE(code.find("void fxMainZul()"), std::string::npos);
}

TEST(EffectSetup, EffectWithoutParametersGetsTheFrameworkMotionSet) {
  TestEffect fx({}, kPlainSource, 0, 0, 0);
  const std::vector<std::string> names = Names(fx);
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(names.front(), "Motion_Mode");
  EXPECT_EQ(names.back(), "Render_Scale");
  EXPECT_TRUE(fx.FrameworkReveal());
  EXPECT_TRUE(fx.MotionSwitch());
}

TEST(EffectSetup, MotionSensMatchesByExactNameOnly) {
  TestEffect other({"Motion_sens"}, kPlainSource, 0, 0, 0);
  EXPECT_GE(other.Params().Find("Motion_Sens"), 0);
  EXPECT_GE(other.Params().Find("Motion_Decay"), 0);
  EXPECT_TRUE(other.FrameworkReveal());

  TestEffect own({"Motion_Sens"}, kPlainSource, 0, 0, 0);
  EXPECT_LT(own.Params().Find("Motion_Mode"), 0);
  EXPECT_FALSE(own.FrameworkReveal());
  EXPECT_FALSE(own.MotionSwitch());
}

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
    const kit::Param* scope = fx.Params().At(static_cast<uint32_t>(fx.Params().Find("Scope")));
    EXPECT_EQ(scope->defaultValue, c.scope);
  }
}

TEST(EffectSetup, InertiaMentionedAnywhereTurnsGenericInertiaOff) {
  TestEffect plain({}, kPlainSource, 0, 0, 0);
  TestEffect comment({}, std::string("// no inertia here\n") + kPlainSource, 0, 0, 0);
  TestEffect bodyVel({}, std::string("// uses bodyVel\n") + kPlainSource, 0, 0, 0);
  EXPECT_TRUE(plain.GenericInertia());
  EXPECT_FALSE(comment.GenericInertia());
  EXPECT_FALSE(bodyVel.GenericInertia());
  EXPECT_NE(comment.FragmentCode().find("#define FX_GENERIC_INERTIA 0"), std::string::npos);
}

}  // namespace
}  // namespace zul
