// plugMain's answers that need no GL: identity, parameter information from the prototype, and
// the refusals of bad host input (null records, indices past the list, unknown instances,
// retired and unknown codes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "kit/plug_main.h"
#include "kit/plugin.h"
#include "kit/registration.h"

namespace {

// Supplies one range, one option and one boolean parameter at indices 0, 1 and 2. The tests below
// rely on that order and count, so index 3 is the first one past the list.
class Probe : public kit::Plugin {
 public:
  Probe() {
    AddRangeParam("Level_Amount", 0.25f, 0.0f, 2.0f);
    AddOptionParam("Mode", {"One", "Two", "Three"}, 1);
    AddBoolParam("Flag", true);
    // Differs from the name by a space, so the name query, which expects "Level_Amount", would
    // catch an answer taken from the display name.
    Params().At(0)->displayName = "Level Amount";
  }
};

std::unique_ptr<kit::Plugin> MakeProbe() { return std::make_unique<Probe>(); }

// Packs an integer argument: a parameter index, a capability code, or 0 where the call takes
// nothing.
ff::Mixed U(uint32_t v) {
  ff::Mixed m;
  m.UIntValue = v;
  return m;
}
// Packs the address of a caller's record. The record has to stay alive through the call, and some
// codes write their answer into it.
ff::Mixed P(void* p) {
  ff::Mixed m;
  m.PointerValue = p;
  return m;
}
// Leaving out the instance sends null, which suits the codes answered for the plug-in as a whole.
ff::Mixed Call(uint32_t code, ff::Mixed in, void* instance = nullptr) {
  return kit::Dispatch(code, in, instance);
}

// Each test starts from a freshly initialised dispatcher and resets it afterwards, so no state set
// up by one test reaches the next.
struct DispatchTest : ::testing::Test {
  void SetUp() override {
    kit::PluginDescriptor d;
    d.id = "ABCDEFG";
    // Both the id (7 characters) and the name (26) exceed their record fields of 4 and 16, so the
    // cut is exercised.
    d.name = "A Name Longer Than Sixteen";
    d.versionMajor = 3;
    d.versionMinor = 7;
    d.factory = &MakeProbe;
    kit::RegisterPlugin(d);
    // The reset leaves the registration in place: the info test still reads this id and name after
    // it.
    kit::ResetForTests();
    // A fatal failure here keeps the test body from running against a dispatcher that did not
    // initialise.
    ASSERT_EQ(Call(ff::kInitialiseV2, U(0)).UIntValue, ff::kSuccess);
  }
  void TearDown() override { kit::ResetForTests(); }
};

TEST_F(DispatchTest, InfoRecordIsCutToItsWidths) {
  const auto* info = static_cast<const ff::PluginInfo*>(Call(ff::kGetInfo, U(0)).PointerValue);
  ASSERT_NE(info, nullptr);
  // The fields are read with explicit lengths because a full one has no room for a terminating
  // zero.
  EXPECT_EQ(std::string(info->PluginUniqueID, 4), "ABCD");
  EXPECT_EQ(std::string(info->PluginName, 16), "A Name Longer Th");
  EXPECT_EQ(info->APIMajorVersion, 2u);
  EXPECT_EQ(info->APIMinorVersion, 1u);
  EXPECT_EQ(kit::RegisteredName(), "A Name Longer Th");
  const auto* ext =
      static_cast<const ff::PluginExtendedInfo*>(Call(ff::kGetExtendedInfo, U(0)).PointerValue);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->PluginMajorVersion, 3u);
  EXPECT_EQ(ext->PluginMinorVersion, 7u);

  kit::PluginDescriptor shortName;
  shortName.id = "Z";
  shortName.name = "Zul";
  const ff::PluginInfo padded = kit::MakeInfoRecord(shortName);
  // Comparing whole fields rather than strings also checks the padding: "Z" must be followed by
  // three zero bytes, and "Zul" by thirteen.
  EXPECT_EQ(std::memcmp(padded.PluginUniqueID, "Z\0\0\0", 4), 0);
  EXPECT_EQ(std::memcmp(padded.PluginName, "Zul\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
}

TEST_F(DispatchTest, ParameterInformationComesFromThePrototype) {
  EXPECT_EQ(Call(ff::kGetNumParameters, U(0)).UIntValue, 3u);
  EXPECT_STREQ(static_cast<const char*>(Call(ff::kGetParameterName, U(0)).PointerValue),
               "Level_Amount");
  // Defaults come back as float bits in the integer member, so they are decoded before comparing.
  // For the option, the default is its index as a float: 1 gives 1.0.
  EXPECT_EQ(ff::BitsFloat(Call(ff::kGetParameterDefault, U(0)).UIntValue), 0.25f);
  EXPECT_EQ(ff::BitsFloat(Call(ff::kGetParameterDefault, U(1)).UIntValue), 1.0f);
  EXPECT_EQ(Call(ff::kGetParameterType, U(0)).UIntValue, ff::kParamStandard);
  EXPECT_EQ(Call(ff::kGetParameterType, U(1)).UIntValue, ff::kParamOption);
  EXPECT_EQ(Call(ff::kGetParameterType, U(2)).UIntValue, ff::kParamBoolean);
  EXPECT_EQ(Call(ff::kGetNumParameterElements, U(1)).UIntValue, 3u);

  // The first field selects parameter 0, and the call fills in the other two. Since max starts at
  // 0, reading 2.0 proves the record was written.
  ff::RangeRecord range{0, 0, 0};
  EXPECT_EQ(Call(ff::kGetRange, P(&range)).UIntValue, ff::kSuccess);
  EXPECT_EQ(range.min, 0.0f);
  EXPECT_EQ(range.max, 2.0f);

  // Parameter 1, element 2: labels count from 0, so this is "Three", and its value is the index as
  // a float, 2.0.
  ff::ElementRecord element{1, 2};
  EXPECT_STREQ(static_cast<const char*>(Call(ff::kGetParameterElementName, P(&element)).PointerValue),
               "Three");
  EXPECT_EQ(ff::BitsFloat(Call(ff::kGetParameterElementValue, P(&element)).UIntValue), 2.0f);

  EXPECT_EQ(Call(ff::kGetPluginCaps, U(ff::kCapMinInputFrames)).UIntValue, 1u);
  EXPECT_EQ(Call(ff::kGetPluginCaps, U(ff::kCapMaxInputFrames)).UIntValue, 1u);
  EXPECT_EQ(Call(ff::kGetPluginCaps, U(ff::kCapSetTime)).UIntValue, ff::kTrue);
  EXPECT_EQ(Call(ff::kGetPluginCaps, U(ff::kCapTopLeftTextureOrientation)).UIntValue, ff::kFalse);
}

// One fault per case, everything else in the call valid, so that each case fails only through
// the check it names. Null records sent to a live instance need GL: the plug-in's GPU tests.
TEST_F(DispatchTest, BadInputAnswersFail) {
  // Parameter 1 has elements 0 to 2, so 3 is the first invalid one; the next record has a valid
  // element number but a parameter that does not exist.
  ff::ElementRecord pastElements{1, 3};
  ff::ElementRecord pastParams{9, 0};
  ff::RangeRecord pastRange{3, 0, 0};
  char text[16] = {};
  ff::GetStringRecord groupNullAddress{0, nullptr, 4};
  ff::GetStringRecord groupPastList{7, text, 4};
  ff::GetStringRecord displayName{0, text, 4};
  ff::SetParameterRecord setParam{0, U(ff::FloatBits(0.5f))};
  double time = 1.0;
  ff::ProcessOpenGL frame{0, nullptr, 0};
  // A real, non-null address that no instantiate call returned. Refusing it takes a check against
  // known instances, as a null check would let it through.
  int notAnInstance = 0;
  struct Case {
    const char* what;
    uint32_t code;
    ff::Mixed input;
    void* instance;
  } cases[] = {
      {"name past list", ff::kGetParameterName, U(3), nullptr},
      {"default past list", ff::kGetParameterDefault, U(0xFFFFFFFFu), nullptr},
      {"type past list", ff::kGetParameterType, U(3), nullptr},
      {"element past labels", ff::kGetParameterElementName, P(&pastElements), nullptr},
      {"element of missing param", ff::kGetParameterElementValue, P(&pastParams), nullptr},
      {"null element record", ff::kGetParameterElementName, P(nullptr), nullptr},
      {"null range record", ff::kGetRange, P(nullptr), nullptr},
      {"range past list", ff::kGetRange, P(&pastRange), nullptr},
      {"group with null address", ff::kGetParamGroup, P(&groupNullAddress), nullptr},
      {"group past list", ff::kGetParamGroup, P(&groupPastList), nullptr},
      {"null group record", ff::kGetParamGroup, P(nullptr), nullptr},
      {"null viewport", ff::kInstantiateGL, P(nullptr), nullptr},
      {"deinstantiate null", ff::kDeinstantiateGL, U(0), nullptr},
      {"deinstantiate foreign", ff::kDeinstantiateGL, U(0), &notAnInstance},
      {"process without instance", ff::kProcessOpenGL, P(&frame), nullptr},
      {"process foreign", ff::kProcessOpenGL, P(&frame), &notAnInstance},
      {"set parameter foreign", ff::kSetParameter, P(&setParam), &notAnInstance},
      {"set time without instance", ff::kSetTime, P(&time), nullptr},
      {"display name without instance", ff::kGetParamDisplayName, P(&displayName), nullptr},
      {"display name foreign", ff::kGetParamDisplayName, P(&displayName), &notAnInstance},
      {"thumbnail", ff::kGetThumbnail, P(nullptr), nullptr},
      {"retired 1", 1, U(0), nullptr},
      {"retired 3", 3, U(0), nullptr},
      {"retired 11", 11, U(0), nullptr},
      {"retired 12", 12, U(0), nullptr},
      {"retired 14", 14, U(0), nullptr},
      {"unknown 99", 99, U(0), nullptr},
      {"unknown max", 0xFFFFFFFFu, U(0), nullptr},
      {"enable unknown cap", ff::kEnablePluginCap, U(77), nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.code, c.input, c.instance).UIntValue, ff::kFail) << c.what;
  }
}

TEST_F(DispatchTest, PrototypeComesBackAfterDeinitialise) {
  // Drops the prototype that SetUp's initialise call made, so the count of 3 below requires it to
  // be made again on demand.
  EXPECT_EQ(Call(ff::kDeinitialise, U(0)).UIntValue, ff::kSuccess);
  // A host that skips the initialise call still gets parameter information.
  EXPECT_EQ(Call(ff::kGetNumParameters, U(0)).UIntValue, 3u);
}

// The cases run in order on one list, so each starts from the value the previous one left. A range
// clamps (9 becomes 2), an option rounds (1.6 becomes 2) but falls back to 0 outside its labels (3
// becomes 0, not 2), and a boolean turns 0.7 into 1.
TEST(ParamList, HostValuesAreSanitised) {
  kit::ParamList list;
  list.AddRange("Gain", 1.0f, 0.0f, 2.0f);
  list.AddOption("Mode", {"A", "B", "C"}, 2);
  list.AddBoolean("Flag", false);
  struct Case {
    uint32_t index;
    float in;
    bool ok;
    float stored;
  } cases[] = {
      {0, 1.5f, true, 1.5f},   {0, 9.0f, true, 2.0f},  {0, -1.0f, true, 0.0f},
      {0, NAN, false, 0.0f},   {0, INFINITY, false, 0.0f}, {1, 1.0f, true, 1.0f},
      {1, 1.6f, true, 2.0f},   {1, 3.0f, true, 0.0f},  {1, -2.0f, true, 0.0f},
      {2, 0.7f, true, 1.0f},   {3, 0.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    // A refused value must leave the old one, so that is noted first; for refused cases the stored
    // column is not used. Index 3 has no entry to read.
    const float before = c.index < 3 ? list.At(c.index)->value : 0.0f;
    EXPECT_EQ(list.Set(c.index, c.in), c.ok) << c.index << " " << c.in;
    if (c.index >= 3) continue;
    EXPECT_EQ(list.At(c.index)->value, c.ok ? c.stored : before) << c.index << " " << c.in;
  }
  // The last accepted Mode input, -2, was stored as 0, so getting 0 rather than -1 shows the entry
  // was found.
  EXPECT_EQ(list.ValueOr("Mode", -1.0f), 0.0f);
  EXPECT_EQ(list.ValueOr("mode", -1.0f), -1.0f);  // names are exact
}

}  // namespace

// Non-finite beat values are refused as a pair: neither the tempo nor the phase changes.
TEST(Plugin, NonFiniteBeatIsRefusedAndTheOldValuesKept) {
  Probe p;
  ASSERT_TRUE(p.SetBeat(130.0f, 0.25f));
  // The finite half of each pair differs from the stored value, so a partial update would show:
  // accepting only the phase of the first case would leave 0.5 instead of 0.25.
  struct Case {
    float bpm, phase;
  } cases[] = {{NAN, 0.5f}, {140.0f, NAN}, {INFINITY, 0.5f}, {140.0f, -INFINITY}};
  for (const Case& c : cases) {
    EXPECT_FALSE(p.SetBeat(c.bpm, c.phase)) << c.bpm << " " << c.phase;
    EXPECT_EQ(p.Bpm(), 130.0f);
    EXPECT_EQ(p.BarPhase(), 0.25f);
  }
}

// Floats cross the boundary as their exact bit patterns, NaN payloads and subnormals included.
TEST(FloatBits, RoundTripKeepsEveryBitPattern) {
  const uint32_t patterns[] = {0x00000000u, 0x80000000u, 0x3F800000u, 0x00000001u, 0x807FFFFFu,
                               0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7FA00001u, 0xFFFFFFFFu};
  // Compared as integers because a NaN never equals itself and -0.0 equals 0.0, so a float
  // comparison could not tell these patterns apart.
  for (uint32_t u : patterns) EXPECT_EQ(ff::FloatBits(ff::BitsFloat(u)), u) << std::hex << u;
  // A round trip would also pass if both functions scrambled the bits in matching ways; these two
  // known values pin each direction on its own.
  EXPECT_EQ(ff::FloatBits(1.0f), 0x3F800000u);
  EXPECT_EQ(ff::BitsFloat(0xC0490FDBu), -3.14159274f);
}
