/*
 * Holds the fixed table of debris materials with their display names, and turns an option value
 * and a frame count into the numbers a debris pass needs. Table and names are parallel arrays
 * sharing one index, which DebrisMaterialIndex supplies, so a row moved in one must move in the
 * other and in the option's labels.
 */
#include "framework/debris/materials.h"

#include <algorithm>

namespace zul {

// clang-format off
const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount] = {
  //  mG    mTau  mInh  mPop  mSpin mFlA  mFlW mStr  mExp mTw  mAdd mLife mSzMin mSzMax mSpawn mDrip mQ mTurb sh mSzBy mRest mFric mColl
  {0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f,  0, 0.3f,  0.25f, 0.4f,  1.0f},  // Fragment
  {4.9f,  2.5f,  1.2f, 0.35f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f,  1.0f, 0.0f, 0.0f, 0.0f,  1, 1.0f,  0.45f, 0.3f,  1.0f},  // Solid
  {4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f,5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f,  2, 0.5f,  0.1f,  0.6f,  1.0f},  // Leaf Paper
  {4.9f,  1.5f,  1.3f, 0.45f, 0.0f, 0.0f, 0.0f, 0.12f,0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f,  3, -1.0f, 0.05f, 0.25f, 1.0f},  // Water
  {4.9f,  0.9f,  0.9f, 0.15f, 0.0f, 0.0f, 0.0f, 0.25f,0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f,  3, -0.5f, 0.0f,  0.9f,  1.0f},  // Viscous
  {-0.9f, 0.45f, 0.8f, 0.1f,  0.8f, 0.0f, 0.0f, 0.0f, 2.2f, 0.0f, 0.5f, 2.0f, 0.02f,  0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4, 1.0f,  0.0f,  0.05f, 1.0f},  // Gas Fire
  {0.0f,  0.35f, 0.7f, 0.08f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5, 0.0f,  0.0f,  0.0f,  0.0f},  // Light
  {2.2f,  0.7f,  1.6f, 0.3f,  0.0f, 0.0f, 0.0f, 0.35f,0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f,  2.0f, 0.0f, 0.0f, 0.0f,  6, -0.3f, 0.5f,  0.2f,  1.0f},  // Sparks
  {4.9f,  0.22f, 1.1f, 0.15f, 0.0f, 0.0f, 0.0f, 0.05f,0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7, 0.0f,  0.2f,  0.5f,  1.0f},  // Sand Dust
  {3.0f,  0.6f,  1.0f, 0.12f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f,  1.2f, 0.0f, 1.0f, 0.0f,  8, 0.5f,  0.3f,  0.3f,  1.0f},  // Digital
};
// clang-format on

const char* const kDebrisMaterialNames[kDebrisMaterialCount] = {
    "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
    "Gas Fire", "Light", "Sparks",     "Sand Dust", "Digital"};

int DebrisMaterialIndex(int materialOption, int preferredMaterial) {
  // The first two options name no record, hence the shift by two: option 5 gives record 3, while
  // 1, 0 and negative values take the preferred one.
  const int index = materialOption > 1 ? materialOption - 2 : preferredMaterial;
  // Clamping after the choice covers both sources: option 12 gives 10 and then 9, a preferred -1
  // gives 0.
  return std::clamp(index, 0, kDebrisMaterialCount - 1);
}

float DebrisSeed(uint32_t frameCounter) {
  // The remainder is taken on the integer, before the conversion, because a float cannot tell
  // neighbouring large counters apart; the result stays between 1 and about 6164.
  return static_cast<float>(frameCounter % 9973u) * 0.61803f + 1.0f;
}

}  // namespace zul
