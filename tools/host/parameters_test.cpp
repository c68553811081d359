/*
 * Checks the host's text-facing parameter rules: finding a parameter by name, turning text into a
 * float, measuring how far apart two names are, suggesting near names and clamping to a range. The
 * tests run over small hand-built parameter tables and load no plug-in, so a failure points at the
 * rules themselves. Most tests loop over a list of cases and stream the input into the failure
 * message, which tells which case broke.
 */
#include "tools/host/parameters.h"

#include <gtest/gtest.h>

#include "kit/ffgl.h"

namespace zulhost {
namespace {

// Each entry's index equals its position, since the tests use the position FindParameter returns
// and the table index interchangeably. Mix and Invert keep an empty display name.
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

// "Blob" must fail because a prefix is not a match. The empty name must fail too, even though Mix
// and Invert have empty display names that a plain comparison would find equal to it.
TEST(Parameters, FindsByNameOrDisplayNameWithSpacesOrUnderscores) {
  const auto t = Table();
  struct Case {
    const char* name;
    int want;
  } cases[] = {{"Blob_Source", 1}, {"Blob Source", 1}, {"blob-source", 1}, {"MIX", 0},
               {"Render_Size", 3}, {"Scale", 3},       {"Blob", -1},       {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(FindParameter(t, c.name), c.want) << c.name;
}

// For options a bare number is a declared value and "#" marks an index. Scale declares 0.25 and
// 0.75, so "#1" and "0.75" both give 0.75 while "1" is refused, being no declared value.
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
      {3, "50%", true, 0.75f},   {3, "0.75", true, 0.75f},  {3, "#1", true, 0.75f},
      {3, "1", false, 0},        {3, "#2", false, 0},       {3, "#", false, 0},
      {1, "#2", true, 2.0f},     {1, "#1.5", false, 0},     {2, "on", true, 1.0f},
      {2, "False", true, 0.0f},  {2, "1", true, 1.0f},      {0, "0.25", true, 0.25f},
      {0, "-2e1", true, -20.0f}, {0, "half", false, 0},     {0, "", false, 0},
      {0, "1.0x", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects -99, so a parse that reports success without writing its result fails the
    // comparison.
    float v = -99.0f;
    std::string error;
    const bool ok = ParseParameterValue(t[static_cast<size_t>(c.param)], c.text, &v, &error);
    EXPECT_EQ(ok, c.ok) << c.param << " " << c.text;
    // The value is compared only when success was both expected and reported; a mismatch has
    // already failed above.
    if (ok && c.ok) {
      EXPECT_FLOAT_EQ(v, c.want) << c.text;
    }
    if (!ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

// The text "1" would suit a standard parameter, so the refusal can only come from the type.
TEST(Parameters, KindsWithoutATextValueAreRefusedWithTheReason) {
  struct Case {
    uint32_t type;
    const char* reason;
  } cases[] = {{ff::kParamBuffer, "filled by the host"}, {77, "type 77"}};
  for (const Case& c : cases) {
    ParameterInfo p;
    p.name = "Odd";
    p.type = c.type;
    float v = 0;
    std::string error;
    EXPECT_FALSE(ParseParameterValue(p, "1", &v, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(Parameters, UnknownOptionNamesTheLabels) {
  const auto t = Table();
  float v = 0;
  std::string error;
  // Stops the test here if the label is accepted, since the error text is checked only for a
  // refusal.
  ASSERT_FALSE(ParseParameterValue(t[1], "Sun", &v, &error));
  EXPECT_NE(error.find("Motion = 0, Bright = 1, People = 2; or #0 to #2"), std::string::npos)
      << error;
}

// "ab" to "ba" is one swap, but "abc" to "ca" counts 3: a swapped pair may not be edited again,
// which would otherwise give 2 (swap to "ac", then insert "b").
TEST(Parameters, NameDistanceCountsEditsAndNeighbourSwaps) {
  struct Case {
    const char* a;
    const char* b;
    size_t want;
  } cases[] = {
      {"Rings", "Ringz", 1},
      {"rngs", "Rings", 1},
      {"Rnigs", "Rings", 1},
      {"Ringss", "Rings", 1},
      {"Blob Source", "blob_source", 0},
      {"", "Hue", 3},
      {"kitten", "sitting", 3},
      {"ab", "ba", 1},
      {"abc", "ca", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameDistance(c.a, c.b), c.want) << c.a << " / " << c.b;
    // Swapping the arguments must not change the distance.
    EXPECT_EQ(NameDistance(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
}

// Builds a table from name and display name pairs; an empty second string stands for an unknown
// display name.
std::vector<ParameterInfo> Named(const std::vector<std::pair<const char*, const char*>>& names) {
  std::vector<ParameterInfo> t(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    t[i].index = static_cast<uint32_t>(i);
    t[i].name = names[i].first;
    t[i].displayName = names[i].second;
  }
  return t;
}

// "Him" is one edit from Dim and two from Hue, so only Dim is offered. "Motion" needs five more
// characters to reach "Motion Sens", beyond the limit even for long names.
TEST(Parameters, SuggestsOnlyNamesNearEnoughToBeASlip) {
  const auto t = Named({{"Rings", "Rings"},
                        {"Hue", "Hue"},
                        {"Dim", "Dim"},
                        {"Motion_Sens", "Motion Sens"},
                        {"Motion_Decay", "Motion Decay"},
                        {"Scale", "Render Size"},
                        {"Gain", ""},
                        {"Rain", ""}});
  struct Case {
    const char* typed;
    const char* want;
  } cases[] = {
      {"Ringz", "Rings"},
      {"rigns", "Rings"},               // swapped letters, any case
      {"Rigz", ""},                     // two edits in four letters are too many
      {"Motion Sense", "Motion_Sens"},  // name and display name alike: the name
      {"motion-decya", "Motion_Decay"},
      {"Render Sise", "Render Size"},  // the display name is the nearer one
      {"Hux", "Hue"},
      {"Him", "Dim"},
      {"Pain", "Gain or Rain"},  // equally near: both
      {"Colour", ""},
      {"Ri", ""},
      {"Motion", ""},  // a prefix is not a slip
  };
  for (const Case& c : cases) EXPECT_EQ(SuggestParameter(t, c.typed), c.want) << c.typed;

  EXPECT_EQ(UnknownParameterMessage(t, "Ringz"),
            "no parameter named \"Ringz\"; did you mean Rings?");
  EXPECT_EQ(UnknownParameterMessage(t, "Colour"), "no parameter named \"Colour\"");
}

TEST(Parameters, ValuesOutsideTheRangeAreClampedAndSaid) {
  ParameterInfo rings;
  rings.name = "Rings";
  rings.type = ff::kParamStandard;
  rings.min = 1;
  rings.max = 15;
  ParameterInfo invert = Table()[2];  // boolean, 0..1
  // The value 3 lies outside the 0..1 set below and must still pass through unchanged.
  ParameterInfo option = Table()[3];  // option values are not range values
  option.min = 0;
  option.max = 1;
  ParameterInfo upsideDown = rings;  // a range no value fits is left to the plug-in
  upsideDown.min = 15;
  upsideDown.max = 1;
  struct Case {
    // A reference, so the parameters declared above must outlive the case list.
    const ParameterInfo& param;
    const char* text;
    float value;
    float sent;
    const char* note;
  } cases[] = {
      {rings, "99", 99, 15, "Rings=99 is outside 1..15; the plug-in receives 15"},
      {rings, "0.5", 0.5f, 1, "Rings=0.5 is outside 1..15; the plug-in receives 1"},
      {rings, "1", 1, 1, ""},
      {rings, "15", 15, 15, ""},
      {rings, "7.5", 7.5f, 7.5f, ""},
      {invert, "5", 5, 1, "Invert=5 is outside 0..1; the plug-in receives 1"},
      {option, "3", 3, 3, ""},
      {upsideDown, "99", 99, 99, ""},
  };
  for (const Case& c : cases) {
    // ClampToRange writes through its pointer, so each case works on a copy.
    float v = c.value;
    EXPECT_EQ(ClampToRange(c.param, c.text, &v), c.note) << c.param.name << "=" << c.text;
    EXPECT_FLOAT_EQ(v, c.sent) << c.param.name << "=" << c.text;
  }
}

}  // namespace
}  // namespace zulhost
