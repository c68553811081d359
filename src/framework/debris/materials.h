// The debris materials: what the pieces are made of, and how the `Material` option picks one.
#pragma once

#include <cstdint>

namespace zul {

// One material record, fields in table order. The simulation reads the physical fields, the
// render pass the look (flutter, stretch, expansion, twinkle, glow share, grid snap, shape).
struct DebrisMaterial {
  float mG;         // gravity, frame heights/s²; 0 <= mG < 0.5 means "floats" (small random gravity)
  float mTau;       // air-drag time constant, s
  float mInherit;   // share of the body's velocity taken along
  float mPop;       // outward kick off the body's surface
  float mSpin;      // spin rate
  float mFlutA;     // flutter amplitude
  float mFlutW;     // flutter frequency
  float mStretch;   // stretch along travel
  float mExpand;    // growth over life
  float mTwinkle;   // twinkle depth
  float mAdditive;  // emissive (glow) share
  float mLife;      // nominal lifetime, s
  float mSizeMin;   // size range (half-extent, frame heights)
  float mSizeMax;
  float mSpawn;     // spawn-rate multiplier
  float mDrip;      // 1: also drips from still body parts
  float mQuant;     // 1: snaps to a grid of its own size
  float mTurb;      // random air turbulence
  int32_t mShape;   // 0 flake, 1 polygon, 2 leaf, 3 drop, 4 cloud, 5 glint, 6 spark, 7 grain, 8 block
  float mSizeBy;    // how the move's violence changes size (+ bigger chunks, - smaller drops)
  float mRest;      // restitution
  float mFric;      // friction
  float mCollide;   // collision strength; 0 passes through body, floor and frame sides
};

constexpr int kDebrisMaterialCount = 10;

// Records in the order of the `Material` option's labels from "Fragment" on.
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];
extern const char* const kDebrisMaterialNames[kDebrisMaterialCount];

// Material record for a `Material` option index: "None" (0) and "Auto" (1) take the effect's
// preferred material, options 2..11 records 0..9; always within 0..9.
int DebrisMaterialIndex(int materialOption, int preferredMaterial);

// `seed` of the simulation for the frame counter after this frame's advance: the spawn
// pattern repeats every 9973 debris frames.
float DebrisSeed(uint32_t frameCounter);

}  // namespace zul
