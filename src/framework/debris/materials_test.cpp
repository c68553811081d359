// The material table as the `Material` option reaches it, and the seed's period.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/ripple/qira_ripple.h"
#include "framework/debris/materials.h"

namespace zul {
namespace {

TEST(DebrisMaterials, OptionsPickTheirRecordAndAutoThePreferredOne) {
  struct Case {
    int option, preferred, record;
  } cases[] = {{0, 3, 3},  {1, 3, 3},   {1, 0, 0},  {2, 3, 0},  {5, 0, 3},
               {11, 3, 9}, {12, 3, 9}, {1, 12, 9}, {1, -1, 0}, {-4, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(DebrisMaterialIndex(c.option, c.preferred), c.record)
        << c.option << " with preferred " << c.preferred;
  }
}

// The host sees "None", "Auto", then the records' names; "Auto" is Water for the ripple.
TEST(DebrisMaterials, LabelsTheHostSeesNameTheRecords) {
  const QIRA_Ripple ripple;
  const int index = ripple.Params().Find("Material");
  ASSERT_GE(index, 0);
  const std::vector<std::string>& labels = ripple.Params().At(static_cast<uint32_t>(index))->labels;
  const std::vector<std::string> want = {"None",    "Auto",     "Fragment", "Solid",
                                         "Leaf Paper", "Water", "Viscous",  "Gas Fire",
                                         "Light",   "Sparks",   "Sand Dust", "Digital"};
  EXPECT_EQ(labels, want);
  for (int option = 2; option < static_cast<int>(labels.size()); ++option) {
    EXPECT_EQ(labels[option], kDebrisMaterialNames[DebrisMaterialIndex(option, 0)]);
  }
  EXPECT_EQ(ripple.PreferredMaterial(), 3);
}

// What the looks promise of the records: shapes by material, floating and rising gravity,
// the only material that never collides, the liquids that drip, the glows.
TEST(DebrisMaterials, RecordsKeepTheirCharacter) {
  const int shapes[kDebrisMaterialCount] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < kDebrisMaterialCount; ++i) {
    const DebrisMaterial& m = kDebrisMaterials[i];
    SCOPED_TRACE(kDebrisMaterialNames[i]);
    EXPECT_EQ(m.mShape, shapes[i]);
    EXPECT_LT(m.mSizeMin, m.mSizeMax);
    EXPECT_GT(m.mTau, 0.0f);
    EXPECT_GT(m.mLife, 0.0f);
    const std::string name = kDebrisMaterialNames[i];
    const bool floats = m.mG >= 0.0f && m.mG < 0.5f;
    EXPECT_EQ(floats, name == "Fragment" || name == "Light");
    EXPECT_EQ(m.mG < 0.0f, name == "Gas Fire");
    EXPECT_EQ(m.mCollide == 0.0f, name == "Light");
    EXPECT_EQ(m.mDrip > 0.0f, name == "Water" || name == "Viscous");
    EXPECT_EQ(m.mAdditive >= 1.0f, name == "Light" || name == "Sparks");
    EXPECT_EQ(m.mQuant > 0.5f, name == "Digital");
  }
}

TEST(DebrisMaterials, SeedRepeatsEvery9973Frames) {
  EXPECT_FLOAT_EQ(DebrisSeed(1), 1.61803f);
  EXPECT_FLOAT_EQ(DebrisSeed(0), 1.0f);
  for (uint32_t n : {1u, 17u, 4000u, 9972u, 123456u}) {
    EXPECT_EQ(DebrisSeed(n), DebrisSeed(n + 9973u)) << n;
    EXPECT_NE(DebrisSeed(n), DebrisSeed(n + 1u)) << n;
  }
  // The counter wraps without undefined behaviour.
  EXPECT_LT(DebrisSeed(0xFFFFFFFFu), 9973.0f * 0.61803f + 1.0f);
}

}  // namespace
}  // namespace zul
