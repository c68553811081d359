// The render pass held to its formulas: one piece set by hand, drawn by the layer, against the
// same piece drawn on the CPU step by step from the formulas (shape, turn and tilt, room light,
// perspective, motion blur, melt, depth and composite), and each shape drawn whole inside its
// reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/debris/debris_gputest_fixture.h"

namespace zul {
namespace {

using namespace debristest;  // NOLINT: the fixture's names
using debrisref::DrawOne;
using debrisref::Project;
using debrisref::Projection;
using debrisref::Scene;

constexpr int kOutW = 240, kOutH = 135;  // 16:9, pieces some tens of pixels across
constexpr float kPixel = 1.0f / kOutH;   // one output pixel in frame heights

// A half-transparent picture, its colour running across and up, so that the room light and the
// light bounced off the floor differ from place to place and pieces behind it show through.
Image Veiled() {
  Image img(kOutW, kOutH);
  for (int y = 0; y < kOutH; ++y) {
    for (int x = 0; x < kOutW; ++x) {
      const float a = 0.45f + 0.2f * img.U(x);
      img.Set(x, y, {a * (0.2f + 0.7f * img.U(x)), a * 0.35f, a * (0.9f - 0.6f * img.V(y)), a});
    }
  }
  return img.QuantizedTo(GL_RGBA8);
}

// Where a piece's centre falls on the output, in pixels.
struct PixelPoint {
  float x, y;
};
PixelPoint OnOutput(debrisref::V2 p, float aspect) {
  return {p.x / aspect * kOutW - 0.5f, p.y * kOutH - 0.5f};
}

// The slot of a Digital piece that does not flicker out in the first steps of 1/15 s of debris
// time (a hash of its slot and the step skips about 18 % of them).
int SteadyBlockSlot() {
  for (int i = 1; i < kDebrisPieces; ++i) {
    bool steady = true;
    for (int step = 0; step < 4; ++step) steady &= debrisref::Hash(float(i), float(step)) > 0.25f;
    if (steady) return i;
  }
  return 1;
}

class DebrisRenderGpuTest : public DebrisGpuTest {
 protected:
  // One step with `piece` alone in `slot` over `picture`; what the layer drew, and the scene the
  // CPU draws it from (the piece as this frame's simulation left it, the atlas, the clock).
  Image DrawLayer(DebrisLayer& layer, Material m, const Piece& piece, int slot,
                  const Image& picture, Scene* scene) {
    zultest::Target out(kOutW, kOutH, GL_RGBA8);
    Prepare(layer, kOutW, kOutH, kOutW, kOutH, m);
    SetPicture(layer, picture);
    SetPieces(layer, OnePiece(slot, piece));
    atlas_ = FillAtlas(layer);
    DebrisControls f = Frame(m, kOutW, kOutH);
    f.amount = 0.0f;   // nothing is born beside the piece
    f.collide = 0.0f;  // it flies free of floor and sides
    Step(layer, f, out);
    picture_ = picture;
    scene->picture = &picture_;
    scene->atlas = &atlas_;
    scene->material = &RecordOf(m);
    scene->piece = Pieces(layer)[static_cast<size_t>(slot)];
    scene->index = slot;
    scene->aspect = static_cast<float>(kOutW) / kOutH;
    scene->lastDt = f.dt;
    scene->ptime = layer.Clock();
    return out.Read();
  }
  static Image DrawCpu(const Scene& scene) {
    Image img(kOutW, kOutH);
    for (int y = 0; y < kOutH; ++y) {
      for (int x = 0; x < kOutW; ++x) img.Set(x, y, DrawOne(scene, img.U(x), img.V(y)));
    }
    return img.QuantizedTo(GL_RGBA8);
  }

  Image atlas_, picture_;
};

// Pixels whose any channel differs by more than `levels` of 255.
int PixelsOver(const Image& a, const Image& b, float levels, std::string* worst) {
  int over = 0;
  float most = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const Vec4 d = a.At(x, y) - b.At(x, y);
      const float m = std::max({std::fabs(d.r), std::fabs(d.g), std::fabs(d.b), std::fabs(d.a)});
      over += m > levels / 255.0f ? 1 : 0;
      if (m > most) {
        most = m;
        *worst = std::to_string(m * 255.0f) + " levels at (" + std::to_string(x) + ", " +
                 std::to_string(y) + ")";
      }
    }
  }
  return over;
}

// Coverage of the piece over a clear picture: the output's alpha.
struct Blot {
  float area = 0;                                            // in frame heights squared
  float cx = 0, cy = 0;                                      // centroid, pixels
  int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;  // pixels of a level or more
};
Blot Measure(const Image& img) {
  Blot b;
  for (int y = 0; y < img.Height(); ++y) {
    for (int x = 0; x < img.Width(); ++x) {
      const float a = img.At(x, y).a;
      b.area += a;
      b.cx += a * x;
      b.cy += a * y;
      if (a > 0.5f / 255.0f) {
        b.minX = std::min(b.minX, x);
        b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y);
        b.maxY = std::max(b.maxY, y);
      }
    }
  }
  b.cx /= std::max(b.area, 1e-6f);
  b.cy /= std::max(b.area, 1e-6f);
  b.area *= kPixel * kPixel;
  return b;
}

TEST_F(DebrisRenderGpuTest, OnePieceIsDrawnAsTheFormulasSay) {
  const Image clear(kOutW, kOutH);
  const Image veiled = Veiled();
  const float aspect = static_cast<float>(kOutW) / kOutH;

  Piece flake;  // turned and tilted, lit by the picture around it
  flake.x = 0.45f;
  flake.y = 0.55f;
  flake.gravity = 0.0f;
  flake.size = 0.08f;
  flake.angle = 0.7f;
  flake.tilt = 0.5f;
  flake.seed = 20.3f;
  Piece melting = flake;  // late in life: the edges soften into a fading blob
  melting.life = 0.22f;
  melting.z = 0.8f;
  Piece backside = flake;  // a polygon seen from its back, low over the floor
  backside.y = 0.07f;
  backside.size = 0.06f;
  backside.angle = 0.3f;
  backside.tilt = 3.0f;
  backside.seed = 41.7f;
  Piece leaf = flake;  // in mid-flutter, in front of the performer
  leaf.life = 0.7f;
  leaf.z = -0.6f;
  leaf.seed = 2.2f;
  leaf.size = 0.05f;
  Piece grain;  // the same grain near the camera, on the performer's plane and far away
  grain.x = 0.3f;
  grain.y = 0.65f;
  grain.gravity = 0.0f;
  grain.size = 0.05f;
  grain.seed = 60.0f;
  Piece nearGrain = grain, farGrain = grain;
  nearGrain.z = -0.9f;
  farGrain.z = 2.5f;
  Piece glint;  // arms and halo reach far beyond its size; centred on a pixel, whose row and
                // column its thin arms run along
  glint.x = 120.5f / kOutW;
  glint.y = 67.5f / kOutH;
  glint.gravity = 0.0f;
  glint.size = 0.05f;
  glint.seed = 31.68f;  // twinkling at its brightest in the first step
  Piece spark;          // flying right, late in its life
  spark.x = 0.6f;
  spark.y = 0.5f;
  spark.vx = 0.8f;
  spark.gravity = 0.0f;
  spark.size = 0.02f;
  spark.life = 0.6f;
  spark.seed = 71.0f;
  Piece block;  // its centre well off the middle of its grid cell
  block.x = 0.4f;
  block.y = 0.45f;
  block.gravity = 0.0f;
  block.size = 0.05f;
  block.life = 0.8f;
  block.seed = 12.0f;
  Piece cloud;  // grown with age, half glow
  cloud.x = 0.5f;
  cloud.y = 0.45f;
  cloud.gravity = 0.0f;
  cloud.size = 0.04f;
  cloud.life = 0.45f;
  cloud.seed = 50.5f;
  Piece drop;  // a fast drop, stretched along its flight
  drop.x = 0.5f;
  drop.y = 0.5f;
  drop.vx = 0.5f;
  drop.vy = -0.6f;
  drop.gravity = 0.0f;
  drop.size = 0.03f;
  drop.seed = 5.0f;

  // Checks beyond the picture as a whole, each from the formula of one property.
  using Check = std::function<void(const Image& got, const Scene& s)>;
  const Check none;
  // Perspective: centred on the projected centre, size scaled by 2 ÷ (2 + z).
  const Check projected = [&](const Image& got, const Scene& s) {
    const Projection r = Project(s.piece, aspect);
    const PixelPoint c = OnOutput(r.cp, aspect);
    const Blot b = Measure(got);
    EXPECT_NEAR(b.cx, c.x, 0.25f);
    EXPECT_NEAR(b.cy, c.y, 0.25f);
    // A grain covers 1 - smoothstep(0.7, 1, r) of the disc of its size: an area of
    // 2π ∫ r (1 - smoothstep) dr = 0.727 π size², dimmed with the depth of field.
    const float dof = 1.0f - std::min(std::fabs(s.piece.z) * 0.35f, 0.6f) * 0.35f;
    EXPECT_NEAR(b.area / (0.727f * debrisref::kPi * r.sz0 * r.sz0 * dof), 1.0f, 0.03f);
  };
  // A glint: arms along its axes (angle 0) and a halo that still show 2 sizes out.
  const Check glintReach = [&](const Image& got, const Scene& s) {
    const Projection r = Project(s.piece, aspect);
    const PixelPoint c = OnOutput(r.cp, aspect);
    const float size = r.sz0 / kPixel;  // pixels
    const Blot b = Measure(got);
    EXPECT_GE(c.x - static_cast<float>(b.minX), 2.0f * size);
    EXPECT_GE(static_cast<float>(b.maxX) - c.x, 2.0f * size);
    EXPECT_GE(static_cast<float>(b.maxY) - c.y, 2.0f * size);
  };
  // A spark: a streak 1 + mStretch × speed × 14 + blur sizes long behind its head along its
  // velocity (here to the right), 0.3 of that ahead.
  const Check streak = [&](const Image& got, const Scene& s) {
    const Projection r = Project(s.piece, aspect);
    const float sz = r.sz0 * (1.0f + 0.35f * (1.0f - debrisref::Smooth(0, 0.5f, s.piece.life)));
    const float bl = r.speed * s.lastDt * 0.5f / sz;
    const float len = (1.0f + s.material->mStretch * r.speed * 14.0f + bl) * sz / kPixel;
    const PixelPoint c = OnOutput(r.cp, aspect);
    const Blot b = Measure(got);
    EXPECT_NEAR(c.x - static_cast<float>(b.minX), len, 0.1f * len);
    EXPECT_LE(static_cast<float>(b.maxX) - c.x, 0.3f * len + 1.0f);
    EXPECT_LE(b.maxY - b.minY, static_cast<int>(2.2f * sz / kPixel) + 2);
  };
  // A block: a square of half-side 0.7 drawn sizes around the middle of its grid cell (cells of
  // its own drawn size), not around its centre.
  const Check snapped = [&](const Image& got, const Scene& s) {
    const Projection r = Project(s.piece, aspect);
    const float life = s.piece.life;
    const float sz = r.sz0 * (1.0f + 0.35f * (1.0f - debrisref::Smooth(0, 0.5f, life)));
    const debrisref::V2 cell{(std::floor(r.cp.x / sz) + 0.5f) * sz,
                             (std::floor(r.cp.y / sz) + 0.5f) * sz};
    ASSERT_GT(debrisref::Len(cell - r.cp), 0.25f * sz) << "the case must be off the cell's middle";
    const PixelPoint c = OnOutput(cell, aspect);
    const float half = 0.7f * sz / kPixel;
    const Blot b = Measure(got);
    EXPECT_NEAR(static_cast<float>(b.minX), c.x - half, 1.0f);
    EXPECT_NEAR(static_cast<float>(b.maxX), c.x + half, 1.0f);
    EXPECT_NEAR(static_cast<float>(b.minY), c.y - half, 1.0f);
    EXPECT_NEAR(static_cast<float>(b.maxY), c.y + half, 1.0f);
  };

  struct Case {
    const char* what;
    Material material;
    Piece piece;
    const Image& picture;
    int slot;
    Check check;
  } cases[] = {
      {"lit centre colour: a flake turned and tilted in the room's light", kFragment, flake, veiled,
       5, none},
      {"a flake melting at the end of its life, far behind", kFragment, melting, veiled, 6, none},
      {"a shiny polygon seen from its back, low over the floor", kSolid, backside, veiled, 17,
       none},
      {"a fluttering leaf with its midrib, in front of the performer", kLeaf, leaf, veiled, 30,
       none},
      {"projected size near the camera", kSand, nearGrain, clear, 8, projected},
      {"projected size at the performer's plane", kSand, grain, clear, 8, projected},
      {"projected size far behind", kSand, farGrain, clear, 8, projected},
      {"a glint's arms and halo", kLight, glint, clear, 3, glintReach},
      {"a spark's streak along its velocity", kSparks, spark, clear, 64, streak},
      {"a Digital block's grid snap", kDigital, block, clear, SteadyBlockSlot(), snapped},
      {"a cloud grown with age, half glow", kGas, cloud, veiled, 44, none},
      {"a fast drop stretched along its flight", kWater, drop, veiled, 90, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    DebrisLayer layer;  // each case in the first step of debris time
    const Image got = DrawLayer(layer, c.material, c.piece, c.slot, c.picture, &scene);
    layer.Release();
    const Image want = DrawCpu(scene);
    std::string worst;
    // Within 2 levels everywhere but on a few pixels of a hard rim.
    EXPECT_LE(PixelsOver(got, want, 2.0f, &worst), 3) << "worst " << worst;
    EXPECT_EQ(PixelsOver(got, want, 12.0f, &worst), 0) << "worst " << worst;
    // The piece did show.
    EXPECT_GT(PixelsOver(got, c.picture, 8.0f, &worst), 20);
    if (c.check) c.check(got, scene);
  }
}

// Every shape is drawn whole: drawn with no reach test at all, its outermost pixel lies inside
// the reach the layer works out for it, and the culled render draws it the same. The cases are
// the shapes that grow most past their size: a glint's arms and halo, a leaf's flutter near the
// camera, a late Digital block off its grid cell's middle, a large, near, fast late spark, a
// grown cloud, a melting flake, a fast grain blurred along its travel and a fast drop.
TEST_F(DebrisRenderGpuTest, AShapeIsDrawnWhollyInsideItsReach) {
  DebrisLayer unbounded;
  DebrisProgramTexts texts = DebrisPrograms(true);
  texts.render.insert(texts.render.find('\n') + 1, "#define DEBRIS_UNBOUNDED_REACH\n");
  unbounded.SetProgramTexts(texts);

  Piece glint;
  glint.gravity = 0.0f;
  glint.size = 0.025f;
  glint.seed = 33.0f;
  Piece leaf = glint;
  leaf.z = -1.1f;
  leaf.size = 0.02f;
  leaf.seed = debrisref::kPi / 2;  // flutter at its widest at birth
  Piece block = glint;
  block.x = 0.43f;
  block.y = 0.46f;
  block.size = 0.04f;
  block.life = 0.2f;
  Piece spark = glint;
  spark.x = 0.35f;
  spark.vx = 1.2f;
  spark.vy = 0.4f;
  spark.z = -0.9f;
  spark.size = 0.02f;
  spark.life = 0.3f;
  Piece cloud = glint;
  cloud.size = 0.03f;
  cloud.life = 0.35f;
  Piece flake = glint;
  flake.size = 0.04f;
  flake.life = 0.2f;
  flake.tilt = 1.2f;
  Piece fastGrain = glint;  // a round grain blurred to a few times its size
  fastGrain.size = 0.03f;
  fastGrain.vx = 6.0f;
  fastGrain.vy = -2.0f;
  Piece drop = glint;
  drop.vx = -0.9f;
  drop.vy = 0.7f;
  drop.z = -0.7f;
  drop.size = 0.015f;
  struct Case {
    const char* what;
    Material material;
    Piece piece;
    int slot;
  } cases[] = {
      {"glint", kLight, glint, 3},
      {"leaf near the camera", kLeaf, leaf, 10},
      {"late block", kDigital, block, SteadyBlockSlot()},
      {"large near late spark", kSparks, spark, 20},
      {"grown cloud", kGas, cloud, 30},
      {"melting flake", kFragment, flake, 40},
      {"fast grain, blurred along its travel", kSand, fastGrain, 45},
      {"fast drop", kWater, drop, 50},
  };
  const Image clear(kOutW, kOutH);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    const Image whole = DrawLayer(unbounded, c.material, c.piece, c.slot, clear, &scene);
    const Image culled = DrawLayer(layer_, c.material, c.piece, c.slot, clear, &scene);
    // The reach as the layer worked it out this frame: row 0 of the screen target.
    const Image screen =
        zultest::ReadTexture(layer_.Screen().texture, kDebrisPieces, kDebrisScreenRows);
    const Vec4 where = screen.At(c.slot, 0), half = screen.At(c.slot, 1);
    ASSERT_GT(where.b, 0.0f);
    const float reach = std::sqrt(where.b);
    // Outermost pixel drawn, in frame heights from the segment the reach is measured from.
    const float h2 = half.r * half.r + half.g * half.g;
    float outermost = 0;
    for (int y = 0; y < kOutH; ++y) {
      for (int x = 0; x < kOutW; ++x) {
        if (whole.At(x, y).a < 0.5f / 255.0f) continue;
        float dx = (x + 0.5f) * kPixel - where.r, dy = (y + 0.5f) * kPixel - where.g;
        const float s = h2 > 0 ? std::clamp((dx * half.r + dy * half.g) / h2, -1.0f, 1.0f) : 0.0f;
        dx -= s * half.r;
        dy -= s * half.g;
        outermost = std::max(outermost, std::sqrt(dx * dx + dy * dy));
      }
    }
    EXPECT_GT(outermost, 0.0f);
    // Moving pieces are reached from a segment along their travel (a snapped block is not
    // blurred), and so are tilted flakes and leaves, along their turned length; the pieces
    // thrown fast are moving.
    const Vec4 velocity = screen.At(c.slot, 8);
    const bool moving = std::hypot(velocity.r, velocity.g) > 1e-4f;
    if (moving && c.material != kDigital) {
      EXPECT_GT(h2, 0.0f);
    }
    if (c.piece.vx != 0.0f) {
      EXPECT_TRUE(moving);
    }
    if (c.piece.tilt != 0.0f && (c.material == kFragment || c.material == kLeaf)) {
      EXPECT_GT(h2, 0.0f);
    }
    EXPECT_LE(outermost, reach) << "reach " << reach / kPixel << " px, drawn out to "
                                << outermost / kPixel << " px";
    std::string worst;
    EXPECT_EQ(PixelsOver(culled, whole, 1.0f, &worst), 0) << "worst " << worst;
  }
  unbounded.Release();
}

}  // namespace
}  // namespace zul
