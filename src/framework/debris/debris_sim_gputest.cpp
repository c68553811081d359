// The simulation held to its formulas: a living piece's flight, its bounces off both sides of
// the frame and the floor and its sliding, frame by frame against the same flight worked out on
// the CPU; the size a piece is born with against the violence of the move; and every material
// record, field by field, as the simulation and render programs receive it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/debris/debris_gputest_fixture.h"

namespace zul {
namespace {

using namespace debristest;  // NOLINT: the fixture's names
using debrisref::Hash;
using debrisref::SimFrame;
using debrisref::StepLiving;

class DebrisSimGpuTest : public DebrisGpuTest {};

const char* const kFieldNames[16] = {"x",     "y",    "vx",   "vy",       "life",    "gravity",
                                     "angle", "spin", "size", "seed",     "spawned", "lifeFactor",
                                     "z",     "zv",   "tilt", "tiltSpeed"};

// Every state field of `got` within 2e-5 + 1e-4 × |want| of `want`.
::testing::AssertionResult SameState(const Piece& got, const Piece& want) {
  for (int k = 0; k < 16; ++k) {
    const float g = (&got.x)[k], w = (&want.x)[k];
    if (!(std::fabs(g - w) <= 2e-5f + 1e-4f * std::fabs(w))) {
      return ::testing::AssertionFailure() << kFieldNames[k] << " is " << g << ", not " << w;
    }
  }
  return ::testing::AssertionSuccess();
}

// A piece flies, meets a side of the frame or the floor, bounces or slides: every frame of the
// GPU's flight is the frame the formulas give from the frame before.
TEST_F(DebrisSimGpuTest, AFlightFollowsTheFormulasFrameByFrame) {
  const float floorOf3 = 0.03f + 0.03f * 0.5f;  // floor height of a piece of size 0.03
  Piece flying;
  flying.size = 0.03f;
  flying.spin = 3.0f;
  flying.tilt = 0.6f;
  flying.tiltSpeed = 2.0f;
  flying.zv = 0.4f;
  flying.seed = 12.0f;
  flying.lifeFactor = 1.3f;
  Piece left = flying;  // just inside the left side, heading out of the frame
  left.x = 0.004f;
  left.vx = -1.2f;
  left.vy = 0.3f;
  Piece right = flying;
  right.x = 0.996f;
  right.vx = 1.5f;
  right.vy = 0.2f;
  Piece falling = flying;  // just above the floor, falling fast
  falling.y = floorOf3 + 0.002f;
  falling.vx = 0.3f;
  falling.vy = -1.5f;
  Piece sliding = flying;  // lying on the floor, sliding to the right
  sliding.y = floorOf3;
  sliding.vx = 0.8f;
  sliding.tilt = 0.2f;
  Piece floating = flying;  // light, in the air: drag towards its small terminal velocity
  floating.gravity = 0.1f;
  floating.vx = 0.7f;
  floating.vy = 0.5f;

  using Track = std::vector<Piece>;
  using Check = std::function<void(const Track&)>;
  const Check none;
  // Outgoing velocity off a side: the incoming one times restitution (less this frame's drag).
  const auto offSide = [](float rest) {
    return [rest](const Track& t) {
      EXPECT_TRUE(t[1].x == 0.0f || t[1].x == 1.0f) << t[1].x;
      EXPECT_LT(t[1].vx * t[0].vx, 0.0f) << "back into the frame";
      EXPECT_NEAR(std::fabs(t[1].vx), std::fabs(t[0].vx) * rest, std::fabs(t[0].vx) * 0.02f);
    };
  };
  // Each frame on the floor the slide loses 1 - 0.7 mFric of its speed on impact with gravity
  // and exp(-6 mFric dt) to friction, besides the drag.
  const auto slowsAt = [](Material m) {
    return [m](const Track& t) {
      const DebrisMaterial& r = RecordOf(m);
      const float dt = 1.0f / 60.0f;
      for (size_t i = 1; i < t.size(); ++i) {
        const float mid = (r.mSizeMin + r.mSizeMax) / 2;
        const float tau = r.mTau * zultest::Clamp(t[i - 1].size / mid, 0.35f, 2.8f);
        const float rate = std::exp(-dt / tau) * (1 - 0.7f * r.mFric) * std::exp(-6 * r.mFric * dt);
        EXPECT_NEAR(t[i].vx / t[i - 1].vx, rate, 1e-4f) << "frame " << i;
      }
    };
  };
  struct Case {
    const char* what;
    Material material;
    Piece start;
    int frames;
    Check check;
  } cases[] = {
      {"the left side sends a Solid chip back", kSolid, left, 3, offSide(0.45f)},
      {"the right side sends a spark back", kSparks, right, 3, offSide(0.5f)},
      {"a Solid chip bounces off the floor", kSolid, falling, 3, none},
      {"a Viscous drop does not bounce", kViscous, falling, 3, none},
      {"a sand grain bounces a little", kSand, falling, 3, none},
      {"a Solid chip slides and slows", kSolid, sliding, 12, slowsAt(kSolid)},
      {"a leaf slides and stops sooner", kLeaf, sliding, 12, slowsAt(kLeaf)},
      {"Viscous barely slides", kViscous, sliding, 12, slowsAt(kViscous)},
      {"gas fire turbulence and drag in the air", kGas, floating, 6, none},
  };
  Prepare(layer_, kW, kH, kW, kH);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPieces(layer_, OnePiece(7, c.start));
    DebrisControls f = Frame(c.material);
    f.amount = 0.0f;
    Track track{c.start};
    for (int i = 0; i < c.frames; ++i) {
      Step(f);
      SimFrame s;
      s.dt = f.dt;
      s.aspect = kAspect;
      s.seed = DebrisSeed(layer_.FrameCounter());
      const Piece want = StepLiving(track.back(), 7, RecordOf(c.material), s);
      const Piece got = Pieces(layer_)[7];
      EXPECT_TRUE(SameState(got, want)) << "frame " << i;
      track.push_back(got);
    }
    if (c.check) c.check(track);
  }
}

// Restitution per material: the same fall onto the floor, each material's upward speed after
// the impact (0 once it falls below 0.06: the piece settles).
TEST_F(DebrisSimGpuTest, EachMaterialBouncesOffTheFloorAtItsRestitution) {
  Piece falling;
  falling.size = 0.02f;
  falling.y = 0.03f + 0.01f + 0.001f;
  falling.vy = -1.6f;
  Prepare(layer_, kW, kH, kW, kH);
  for (Material m : {kFragment, kSolid, kLeaf, kWater, kViscous, kSparks, kSand, kDigital}) {
    SCOPED_TRACE(kDebrisMaterialNames[m]);
    SetPieces(layer_, OnePiece(0, falling));
    DebrisControls f = Frame(m);
    f.amount = 0.0f;
    Step(f);
    const Piece got = Pieces(layer_)[0];
    const DebrisMaterial& r = RecordOf(m);
    const float mid = (r.mSizeMin + r.mSizeMax) / 2;
    const float tau = r.mTau * zultest::Clamp(falling.size / mid, 0.35f, 2.8f);
    const float k = std::exp(-f.dt / tau);
    const float impact = -falling.gravity * tau + (falling.vy + falling.gravity * tau) * k;
    const float turbulence =
        (Hash(DebrisSeed(layer_.FrameCounter()), 5.0f) - 0.5f) * r.mTurb * std::sqrt(f.dt) * 4.0f;
    const float up = -(impact + turbulence) * r.mRest;
    EXPECT_NEAR(got.vy, up < 0.06f ? 0.0f : up, 1e-4f);
    EXPECT_FLOAT_EQ(got.y, 0.04f);
  }
}

// Born sizes: mix(mid size, the largest (mSizeBy > 0) or smallest (< 0) size, violence ×
// |mSizeBy|), spread by the piece's own random numbers and clamped. The same pieces born off a
// gently and a violently moving body (the same random numbers, the same candidate points):
// Solid chunks grow, Water drops shrink, Sand stays, by the ratio of the two mixes.
TEST_F(DebrisSimGpuTest, ViolentMovesShedBiggerSolidChunksAndSmallerWaterDrops) {
  Image opaque(kW, kH, {0.5f, 0.4f, 0.3f, 1.0f});
  const float gentle = 0.3f, violent = 1.5f;  // body speeds, frame heights per second
  // The physics field holds uv per second in half floats; the simulation takes 1.6 times it.
  const auto field = [](float speed) { return zultest::ToHalfPrecision(speed / (1.6f * kAspect)); };
  const auto strength = [&](float speed) {
    return zultest::Smoothstep(0.15f, 1.2f, field(speed) * 1.6f * kAspect);
  };
  for (Material m : {kSolid, kWater, kSand}) {
    SCOPED_TRACE(kDebrisMaterialNames[m]);
    const DebrisMaterial& r = RecordOf(m);
    const float mid = (r.mSizeMin + r.mSizeMax) / 2;
    const float target = r.mSizeBy >= 0 ? r.mSizeMax : r.mSizeMin;
    const auto mixFor = [&](float speed) {
      return debrisref::MixF(mid, target, strength(speed) * std::fabs(r.mSizeBy));
    };
    std::vector<Piece> born[2];
    for (int k = 0; k < 2; ++k) {
      DebrisLayer layer;  // the same frame counter, so the same random numbers, for both
      Prepare(layer, kW, kH, kW, kH, m);
      SetPicture(layer, opaque);
      SetFields(BodyField(0.5f, 0.55f, 0.25f), Vec4{field(k == 0 ? gentle : violent), 0, 0, 0});
      Step(layer, Frame(m), output_);
      born[k] = Pieces(layer);
      layer.Release();
    }
    const float ratio = mixFor(violent) / mixFor(gentle);
    if (r.mSizeBy > 0) {
      EXPECT_GT(ratio, 1.3f);
    } else if (r.mSizeBy < 0) {
      EXPECT_LT(ratio, 0.6f);
    } else {
      EXPECT_EQ(ratio, 1.0f);
    }
    int compared = 0;
    for (size_t i = 0; i < born[0].size(); ++i) {
      const Piece& g = born[0][i];
      const Piece& v = born[1][i];
      ASSERT_EQ(g.spawned, v.spawned) << "the same candidates qualify at both speeds";
      if (g.spawned != 1.0f) continue;
      // The spread (0.65 + 0.7 r3) × exp((r4 - 0.5) × 1.9) of random numbers r3, r4 in 0..1.
      for (const Piece* p : {&g, &v}) {
        const float spread = p->size / mixFor(p == &g ? gentle : violent);
        if (p->size > r.mSizeMin * 0.4f * 1.0001f && p->size < r.mSizeMax * 2.0f * 0.9999f) {
          EXPECT_GE(spread, 0.65f * std::exp(-0.95f) * 0.999f) << "piece " << i;
          EXPECT_LE(spread, 1.35f * std::exp(0.95f) * 1.001f) << "piece " << i;
        }
      }
      const bool clamped = [&] {
        for (const Piece* p : {&g, &v}) {
          if (p->size <= r.mSizeMin * 0.4f * 1.0001f || p->size >= r.mSizeMax * 2.0f * 0.9999f) {
            return true;
          }
        }
        return false;
      }();
      if (clamped) continue;
      EXPECT_NEAR(v.size / g.size, ratio, ratio * 2e-3f) << "piece " << i;
      ++compared;
    }
    EXPECT_GE(compared, 10);
  }
}

// The material table as written down for the layer, one row per material in option order:
// mG, mTau, mInherit, mPop, mSpin, mFlutA, mFlutW, mStretch, mExpand, mTwinkle, mAdditive,
// mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mQuant, mTurb, mShape, mSizeBy, mRest, mFric,
// mCollide.
const char* const kTable = R"(
Fragment   | 0.03 | 0.3  | 2   | 0.13 | 3.5 | 0    | 0 | 0    | 0   | 0   | 0   | 1.8 | 0.012 | 0.034 | 1   | 0 | 0 | 0    | 0 | 0.3  | 0.25 | 0.4  | 1
Solid      | 4.9  | 2.5  | 1.2 | 0.35 | 6   | 0    | 0 | 0    | 0   | 0   | 0   | 2.2 | 0.012 | 0.03  | 1   | 0 | 0 | 0    | 1 | 1    | 0.45 | 0.3  | 1
Leaf Paper | 4.9  | 0.09 | 1.4 | 0.2  | 1.5 | 0.28 | 5 | 0    | 0   | 0   | 0   | 3   | 0.016 | 0.032 | 1   | 0 | 0 | 0    | 2 | 0.5  | 0.1  | 0.6  | 1
Water      | 4.9  | 1.5  | 1.3 | 0.45 | 0   | 0    | 0 | 0.12 | 0   | 0   | 0   | 1.4 | 0.004 | 0.012 | 2.2 | 1 | 0 | 0    | 3 | -1   | 0.05 | 0.25 | 1
Viscous    | 4.9  | 0.9  | 0.9 | 0.15 | 0   | 0    | 0 | 0.25 | 0   | 0   | 0   | 1.6 | 0.008 | 0.022 | 1   | 1 | 0 | 0    | 3 | -0.5 | 0    | 0.9  | 1
Gas Fire   | -0.9 | 0.45 | 0.8 | 0.1  | 0.8 | 0    | 0 | 0    | 2.2 | 0   | 0.5 | 2   | 0.02  | 0.045 | 1.2 | 0 | 0 | 0.25 | 4 | 1    | 0    | 0.05 | 1
Light      | 0    | 0.35 | 0.7 | 0.08 | 0   | 0    | 0 | 0    | 0   | 1   | 1   | 1   | 0.006 | 0.016 | 1.6 | 0 | 0 | 0.05 | 5 | 0    | 0    | 0    | 0
Sparks     | 2.2  | 0.7  | 1.6 | 0.3  | 0   | 0    | 0 | 0.35 | 0   | 0.3 | 1   | 0.9 | 0.004 | 0.01  | 2   | 0 | 0 | 0    | 6 | -0.3 | 0.5  | 0.2  | 1
Sand Dust  | 4.9  | 0.22 | 1.1 | 0.15 | 0   | 0    | 0 | 0.05 | 0   | 0   | 0   | 1.6 | 0.003 | 0.007 | 3   | 0 | 0 | 0.02 | 7 | 0    | 0.2  | 0.5  | 1
Digital    | 3    | 0.6  | 1   | 0.12 | 0   | 0    | 0 | 0    | 0   | 0   | 0   | 1.2 | 0.008 | 0.02  | 1.2 | 0 | 1 | 0    | 8 | 0.5  | 0.3  | 0.3  | 1
)";

std::map<std::string, std::map<std::string, float>> TableRows() {
  const char* const fields[23] = {
      "mG",      "mTau",     "mInherit",  "mPop",    "mSpin",    "mFlutA",   "mFlutW",  "mStretch",
      "mExpand", "mTwinkle", "mAdditive", "mLife",   "mSizeMin", "mSizeMax", "mSpawn",  "mDrip",
      "mQuant",  "mTurb",    "mShape",    "mSizeBy", "mRest",    "mFric",    "mCollide"};
  std::map<std::string, std::map<std::string, float>> rows;
  std::istringstream in(kTable);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream cells(line);
    std::string cell, name;
    std::getline(cells, name, '|');
    name.erase(name.find_last_not_of(' ') + 1);
    for (const char* field : fields) {
      std::getline(cells, cell, '|');
      rows[name][field] = std::stof(cell);
    }
  }
  return rows;
}

// Programs that only hand on what they receive: the simulation's writes its uniforms into
// piece 0's four state texels, the screen pass's the render fields into its first texels.
const char* const kSimulationProbe = R"(#version 410 core
layout(location = 0) out vec4 o0;
layout(location = 1) out vec4 o1;
layout(location = 2) out vec4 o2;
layout(location = 3) out vec4 o3;
uniform float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb,
              mSizeBy, mRest, mFric, mCollide, mFloor;
void main()
{
    o0 = vec4(mG, mTau, mInherit, mPop);
    o1 = vec4(mSpin, mLife, mSizeMin, mSizeMax);
    o2 = vec4(mSpawn, mDrip, mTurb, mSizeBy);
    o3 = vec4(mRest, mFric, mCollide, mFloor);
}
)";
const char* const kScreenProbe = R"(#version 410 core
layout(location = 0) out vec4 o;
uniform float mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;
uniform int mShape;
void main()
{
    int i = int(gl_FragCoord.x);
    o = i == 0 ? vec4(mLife, mStretch, mExpand, mTwinkle)
      : i == 1 ? vec4(mAdditive, mQuant, mFlutA, mFlutW)
      : vec4(float(mShape), 0.0, 0.0, 0.0);
}
)";

TEST_F(DebrisSimGpuTest, EachMaterialRecordReachesTheShadersFieldByField) {
  const auto rows = TableRows();
  ASSERT_EQ(rows.size(), 10u);
  DebrisProgramTexts texts = DebrisPrograms();
  texts.simulation = kSimulationProbe;
  texts.screen = kScreenProbe;
  DebrisLayer probe;
  probe.SetProgramTexts(texts);
  for (int option = 2; option <= 11; ++option) {
    const std::string name = kDebrisMaterialNames[option - 2];
    SCOPED_TRACE(name);
    ASSERT_EQ(rows.count(name), 1u);
    const std::map<std::string, float>& want = rows.at(name);
    const Material m = static_cast<Material>(option - 2);
    Prepare(probe, kW, kH, kW, kH, m);
    DebrisControls f = Frame(m);
    f.collide = 0.5f;  // the simulation's mCollide is Collide times the record's
    f.ground = 0.7f;
    Step(probe, f, output_);
    const Piece s = Pieces(probe)[0];
    const std::map<std::string, float> simulation = {
        {"mG", s.x},        {"mTau", s.y},        {"mInherit", s.vx},    {"mPop", s.vy},
        {"mSpin", s.life},  {"mLife", s.gravity}, {"mSizeMin", s.angle}, {"mSizeMax", s.spin},
        {"mSpawn", s.size}, {"mDrip", s.seed},    {"mTurb", s.spawned},  {"mSizeBy", s.lifeFactor},
        {"mRest", s.z},     {"mFric", s.zv}};
    for (const auto& [field, value] : simulation) EXPECT_FLOAT_EQ(value, want.at(field)) << field;
    EXPECT_FLOAT_EQ(s.tilt, 0.5f * want.at("mCollide"));
    EXPECT_FLOAT_EQ(s.tiltSpeed, 0.7f);
    const Image screen =
        zultest::ReadTexture(probe.Screen().texture, kDebrisPieces, kDebrisScreenRows);
    const Vec4 a = screen.At(0, 0), b = screen.At(1, 0), c = screen.At(2, 0);
    const std::map<std::string, float> look = {
        {"mLife", a.r},  {"mStretch", a.g}, {"mExpand", a.b}, {"mTwinkle", a.a}, {"mAdditive", b.r},
        {"mQuant", b.g}, {"mFlutA", b.b},   {"mFlutW", b.a},  {"mShape", c.r}};
    for (const auto& [field, value] : look) EXPECT_FLOAT_EQ(value, want.at(field)) << field;
  }
  probe.Release();
}

}  // namespace
}  // namespace zul
