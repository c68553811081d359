#include "tools/host/parameters.h"

#include <gtest/gtest.h>

#include "kit/ffgl.h"

namespace zulhost {
namespace {

std::vector<ParameterInfo> Table() {
  std::vector<ParameterInfo> t(4);
  t[0].index = 0;
  t[0].name = "Mix";
  t[0].type = ff::kParamStandard;
  t[1].index = 1;
  t[1].name = "Blob_Source";
  t[1].displayName = "Blob Source";
  t[1].type = ff::kParamOption;
  t[1].options = {"Motion", "Bright", "People"};
  t[1].optionValues = {0.0f, 1.0f, 2.0f};
  t[2].index = 2;
  t[2].name = "Invert";
  t[2].type = ff::kParamBoolean;
  t[3].index = 3;
  t[3].name = "Scale";
  t[3].displayName = "Render Size";  // a display name unlike the name
  t[3].type = ff::kParamOption;
  t[3].options = {"Auto", "50%"};
  t[3].optionValues = {0.25f, 0.75f};  // option values need not be their index
  return t;
}

TEST(Parameters, FindsByNameOrDisplayNameWithSpacesOrUnderscores) {
  const auto t = Table();
  struct Case {
    const char* name;
    int want;
  } cases[] = {{"Blob_Source", 1}, {"Blob Source", 1}, {"blob-source", 1}, {"MIX", 0},
               {"Render_Size", 3}, {"Scale", 3},       {"Blob", -1},       {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(FindParameter(t, c.name), c.want) << c.name;
}

TEST(Parameters, ParsesValuesByType) {
  const auto t = Table();
  struct Case {
    int param;
    const char* text;
    bool ok;
    float want;
  } cases[] = {
      {1, "Bright", true, 1.0f}, {1, "people", true, 2.0f}, {1, "0", true, 0.0f},
      {1, "3", false, 0},        {1, "1.5", false, 0},      {1, "Sun", false, 0},
      {3, "50%", true, 0.75f},   {3, "1", true, 0.75f},     {2, "on", true, 1.0f},
      {2, "False", true, 0.0f},  {2, "1", true, 1.0f},      {0, "0.25", true, 0.25f},
      {0, "-2e1", true, -20.0f}, {0, "half", false, 0},     {0, "", false, 0},
      {0, "1.0x", false, 0},
  };
  for (const Case& c : cases) {
    float v = -99.0f;
    std::string error;
    const bool ok = ParseParameterValue(t[static_cast<size_t>(c.param)], c.text, &v, &error);
    EXPECT_EQ(ok, c.ok) << c.param << " " << c.text;
    if (ok && c.ok) {
      EXPECT_FLOAT_EQ(v, c.want) << c.text;
    }
    if (!ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Parameters, UnknownOptionNamesTheLabels) {
  const auto t = Table();
  float v = 0;
  std::string error;
  ASSERT_FALSE(ParseParameterValue(t[1], "Sun", &v, &error));
  EXPECT_NE(error.find("Motion, Bright, People"), std::string::npos) << error;
}

}  // namespace
}  // namespace zulhost
