// The debris layer on the GPU with synthetic fields and hand-placed pieces: how pieces move and
// collide, where and how they are born, and what the render pass draws (including the culled
// render against the loop over all 96 pieces).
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

class DebrisLayerGpuTest : public DebrisGpuTest {
 protected:
  // One frame of `pieces` of `material` over the effect's `picture` (its size is the prepared
  // render-scaled size), nothing born, drawn by `layer` into `out` cleared to transparent at the
  // host viewport x, y, w, h; the output read back.
  Image DrawPieces(DebrisLayer& layer, const zultest::Target& out, const Image& picture,
                   const std::vector<Piece>& pieces, Material material, int x, int y, int w,
                   int h) {
    Prepare(layer, picture.Width(), picture.Height(), w, h);
    SetPicture(layer, picture);
    SetPieces(layer, pieces);
    FillAtlas(layer);
    DebrisControls f = Frame(material, w, h);
    f.amount = 0.0f;
    f.hostViewport[0] = x;
    f.hostViewport[1] = y;
    glBindFramebuffer(GL_FRAMEBUFFER, out.Fbo());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    Step(layer, f, out);
    return out.Read();
  }
};

TEST_F(DebrisLayerGpuTest, PiecesStartDeadAndTheWholeSetIsMadeOnce) {
  Prepare(layer_, kW, kH, kW, kH);
  for (const Piece& p : Pieces(layer_)) {
    ASSERT_EQ(p.life, 0.0f);
    ASSERT_EQ(p.x, 0.0f);
  }
  const GLuint first = layer_.State(0).texture;
  // Another size keeps the pieces: only the intermediate follows.
  Prepare(layer_, kW / 2, kH / 2, kW, kH);
  EXPECT_EQ(layer_.State(0).texture, first);
  EXPECT_EQ(layer_.Intermediate()->width, static_cast<uint32_t>(kW / 2));
  EXPECT_EQ(layer_.PreparedSize(), (Size{kW / 2, kH / 2}));
  EXPECT_FALSE(layer_.Prepare(0, kH, kW, kH, kDebrisMaterials[0]));
  EXPECT_FALSE(layer_.Prepare(kW, kH, kW, -1, kDebrisMaterials[0]));
}

// How one piece moves: each case follows piece 0 over some frames at 60 fps.
TEST_F(DebrisLayerGpuTest, PiecesFallBounceCollideAndLeave) {
  const float floorOf2 = 0.03f + 0.02f * 0.5f;  // floor height of a piece of size 0.02
  using Track = std::vector<Piece>;
  struct Case {
    const char* what;
    Material material;
    float collide, ground;
    bool body;
    Piece start;
    int frames;
    std::function<void(const Track&)> check;
  };
  Piece falling;
  falling.y = 0.25f;
  falling.vy = -0.5f;
  falling.tilt = 0.6f;
  falling.lifeFactor = 1.4f;
  Piece cornered;  // heading down and left, close to the floor and the left side
  cornered.x = 0.03f;
  cornered.y = 0.1f;
  cornered.vx = -1.0f;
  cornered.vy = -1.0f;
  cornered.lifeFactor = 1.4f;
  Piece gas;
  gas.y = 0.02f;  // below where a floor would hold it
  gas.gravity = -0.9f;
  gas.size = 0.03f;
  Piece thrown;  // near the top, flying up fast enough to leave the frame for a while
  thrown.x = 0.5f;
  thrown.y = 0.9f;
  thrown.vy = 1.3f;
  thrown.lifeFactor = 1.4f;
  Piece light;  // inside the body, flying right
  light.vx = 3.0f;
  light.gravity = 0.05f;
  light.size = 0.01f;
  light.life = 0.9f;
  light.lifeFactor = 1.4f;
  Piece inward = light;  // just inside the body's right edge, moving in
  inward.x = 0.5f + 0.22f / kAspect;
  inward.vx = -1.0f;
  inward.gravity = 4.9f;
  inward.size = 0.02f;

  const auto minOf = [](const Track& t, float Piece::*f) {
    float v = 1e9f;
    for (const Piece& p : t) v = std::min(v, p.*f);
    return v;
  };
  const Case cases[] = {
      {"a falling solid bounces, then rests flat on the floor", kSolid, 1, 1, false, falling, 150,
       [&](const Track& t) {
         EXPECT_GE(minOf(t, &Piece::y), floorOf2 - 1e-6f);
         bool bounced = false;
         for (size_t i = 1; i < t.size(); ++i) bounced |= t[i - 1].vy < 0 && t[i].vy > 0.06f;
         EXPECT_TRUE(bounced);
         const Piece& last = t.back();
         EXPECT_GT(last.life, 0.0f);
         EXPECT_EQ(last.vy, 0.0f);
         EXPECT_NEAR(last.y, floorOf2, 1e-6f);
         const float flat = std::round(last.tilt / 3.14159f) * 3.14159f;
         EXPECT_NEAR(last.tilt, flat, 0.02f);
       }},
      {"walls and floor hold a solid", kSolid, 1, 1, false, cornered, 40,
       [&](const Track& t) {
         EXPECT_GE(minOf(t, &Piece::y), floorOf2 - 1e-6f);
         EXPECT_GE(minOf(t, &Piece::x), 0.0f);
       }},
      {"Collide 0: no floor, no sides", kSolid, 0, 1, false, cornered, 40,
       [&](const Track& t) {
         EXPECT_LT(minOf(t, &Piece::y), floorOf2 - 0.01f);
         EXPECT_LT(minOf(t, &Piece::x), -0.01f);
       }},
      {"Ground 0.5: no floor, but the sides still hold", kSolid, 1, 0.5f, false, cornered, 40,
       [&](const Track& t) {
         EXPECT_LT(minOf(t, &Piece::y), floorOf2 - 0.01f);
         EXPECT_GE(minOf(t, &Piece::x), 0.0f);
       }},
      {"gas fire rises and never meets the floor", kGas, 1, 1, false, gas, 60,
       [&](const Track& t) {
         EXPECT_LT(t.front().y, 0.03f + 0.015f - 1e-3f);  // not lifted onto a floor
         EXPECT_GT(t.back().y, 0.15f);
       }},
      {"a solid bounces off the body it flies into", kSolid, 1, 1, true, inward, 1,
       [&](const Track& t) { EXPECT_GT(t.back().vx, 0.0f); }},
      {"with Collide 0 it flies on through", kSolid, 0, 1, true, inward, 1,
       [&](const Track& t) { EXPECT_LT(t.back().vx, 0.0f); }},
      // The region a piece lives in reaches above the frame: a piece thrown over the top edge
      // comes back down into the picture instead of dying there.
      {"a solid thrown over the top edge falls back in", kSolid, 1, 1, false, thrown, 45,
       [&](const Track& t) {
         size_t top = 0;
         for (size_t i = 0; i < t.size(); ++i) top = t[i].y > t[top].y ? i : top;
         EXPECT_GT(t[top].y, 1.02f);
         EXPECT_LT(t.back().y, 0.95f);
         EXPECT_LT(t.back().vy, 0.0f);
         EXPECT_GT(t.back().life, 0.0f);
       }},
      {"light passes the body and dies past the right side", kLight, 1, 1, true, light, 40,
       [&](const Track& t) {
         bool outside = false;
         for (const Piece& p : t) outside |= p.x > 1.0f;
         EXPECT_TRUE(outside);
         EXPECT_EQ(t.back().life, 0.0f);
       }},
  };
  Prepare(layer_, kW, kH, kW, kH);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFields(c.body ? BodyField(0.5f, 0.5f, 0.25f) : Image(kW, kH), Vec4{0, 0, 0, 0});
    SetPieces(layer_, {c.start});
    DebrisControls f = Frame(c.material);
    f.amount = 0.0f;  // nothing is born beside the piece
    f.collide = c.collide;
    f.ground = c.ground;
    Track track;
    for (int i = 0; i < c.frames; ++i) {
      Step(f);
      track.push_back(Pieces(layer_)[0]);
    }
    c.check(track);
  }

  // Light ignores the body: the same flight with and without it (fresh layers, so both draw
  // the same random numbers).
  std::vector<Track> flights;
  for (bool body : {false, true}) {
    DebrisLayer layer;
    Prepare(layer, kW, kH, kW, kH);
    SetFields(body ? BodyField(0.5f, 0.5f, 0.25f) : Image(kW, kH), Vec4{0, 0, 0, 0});
    SetPieces(layer, {light});
    DebrisControls f = Frame(kLight);
    f.amount = 0.0f;
    Track t;
    for (int i = 0; i < 20; ++i) {
      Step(layer, f, output_);
      t.push_back(Pieces(layer)[0]);
    }
    layer.Release();
    flights.push_back(t);
  }
  for (size_t i = 0; i < flights[0].size(); ++i) {
    EXPECT_EQ(flights[0][i].x, flights[1][i].x);
    EXPECT_EQ(flights[0][i].vx, flights[1][i].vx);
  }
}

// Where and how pieces are born: all dead at the start, a body disc, and a body velocity.
TEST_F(DebrisLayerGpuTest, PiecesAreBornOnTheOutlineOfAFastBody) {
  const float cx = 0.5f, cy = 0.55f, r = 0.25f;
  struct Case {
    const char* what;
    Material material;
    float speed;  // body velocity, uv/s, to the right
    float inertia;
    int frames;
  } cases[] = {
      {"fast body, Fragment", kFragment, 1.5f, 1.0f, 1},
      {"fast body, Inertia 0", kFragment, 1.5f, 0.0f, 1},
      {"still body, Fragment", kFragment, 0.0f, 1.0f, 20},
      {"still body, Water drips", kWater, 0.0f, 1.0f, 1},
  };
  Prepare(layer_, kW, kH, kW, kH);
  Image opaque(kW, kH, {0.5f, 0.4f, 0.3f, 1.0f});
  SetPicture(layer_, opaque);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFields(BodyField(cx, cy, r), Vec4{c.speed, 0, 0, 0});
    SetPieces(layer_, {});
    DebrisControls f = Frame(c.material);
    f.inertia = c.inertia;
    int born = 0, alive = 0;
    bool fastRelease = false;
    for (int i = 0; i < c.frames; ++i) {
      Step(f);
      for (const Piece& p : Pieces(layer_)) {
        alive += p.life > 0 ? 1 : 0;
        if (p.spawned != 1.0f) continue;
        ++born;
        EXPECT_EQ(p.life, 1.0f);
        EXPECT_EQ(p.z, 0.0f);
        // On the outline: where the wide mask is within 0.5 ± 0.325.
        EXPECT_LE(std::fabs(WideMaskAt(p.x, p.y, cx, cy, r) - 0.5f), 0.33f) << p.x << "," << p.y;
        if (c.material == kWater) {  // a drip: from under the body, falling from rest
          EXPECT_EQ(p.vx, 0.0f);
          EXPECT_FLOAT_EQ(p.vy, -0.05f);
          EXPECT_EQ(p.zv, 0.0f);
          EXPECT_LT(p.y, cy - r * 0.5f);
        } else if (c.inertia == 0.0f) {  // only the small random velocity
          EXPECT_EQ(p.zv, 0.0f);
          EXPECT_LE(std::fabs(p.vx), 0.17f);
          EXPECT_LE(std::fabs(p.vy), 0.17f);
        } else {  // the body's momentum
          EXPECT_GT(p.vx, 0.5f);
          fastRelease |= p.zv != 0.0f;
        }
      }
    }
    if (c.speed > 0) {
      EXPECT_GE(born, 20);
      if (c.inertia > 0) {
        EXPECT_TRUE(fastRelease);
      }
    } else if (c.material == kWater) {
      // Each piece that finds a drip keeps it only one time in four: without that, most of the
      // 96 would drip at once.
      EXPECT_GT(born, 0);
      EXPECT_LE(born, 40);
    } else {
      EXPECT_EQ(alive, 0);
    }
  }
}

// Pieces scattered over the frame, overlapping, some near the floor, at many depths.
std::vector<Piece> Scatter(float zBase, float zSpread, bool nearFloor) {
  std::vector<Piece> pieces(kDebrisPieces);
  for (int i = 0; i < kDebrisPieces; ++i) {
    Piece& p = pieces[i];
    const float a = std::fmod(i * 0.618034f, 1.0f), b = std::fmod(i * 0.381966f + 0.2f, 1.0f);
    p.x = 0.1f + 0.8f * a;
    p.y = nearFloor && i % 3 == 0 ? 0.035f + 0.04f * b : 0.35f + 0.5f * b;
    p.vx = 0.6f * (a - 0.5f);
    p.vy = 0.9f * (b - 0.5f);
    p.life = 0.05f + 0.95f * std::fmod(i * 0.45f, 1.0f);
    p.gravity = 0.0f;
    p.angle = 6.0f * a;
    p.spin = 1.0f;
    p.size = 0.02f + 0.04f * b;
    p.seed = 97.0f * a;
    p.lifeFactor = 1.0f;
    p.z = zBase + zSpread * (b - 0.5f);
    p.tilt = 3.0f * b;
    p.tiltSpeed = 0.5f;
  }
  return pieces;
}

Image Gradient(int w, int h, float alphaLow, float alphaHigh) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float a = alphaLow + (alphaHigh - alphaLow) * img.U(x);
      img.Set(x, y, {a * img.U(x), a * img.V(y), a * 0.6f, a});
    }
  }
  return img.QuantizedTo(GL_RGBA8);
}

TEST_F(DebrisLayerGpuTest, WithoutLivingPiecesThePictureComesThroughClamped) {
  // An intermediate smaller than the output: the picture is scaled up by linear filtering.
  const int w = kW / 2, h = kH / 2;
  Prepare(layer_, w, h, kW, kH);
  Image picture = Gradient(w, h, 0.0f, 1.0f);
  picture.Set(3, 3, {0.9f, 0.2f, 0.2f, 0.5f});  // not valid premultiplied: red above alpha
  SetPicture(layer_, picture);
  SetPieces(layer_, {});
  DebrisControls f = Frame(kFragment);
  f.amount = 0.0f;
  Step(f);
  const Image got = output_.Read();
  float worst = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      Vec4 want = picture.Sample(got.U(x), got.V(y));
      want.a = zultest::Clamp(want.a, 0, 1);
      want.r = std::min(want.r, want.a);
      want.g = std::min(want.g, want.a);
      want.b = std::min(want.b, want.a);
      const Vec4 d = got.At(x, y) - want;
      worst = std::max({worst, std::fabs(d.r), std::fabs(d.g), std::fabs(d.b), std::fabs(d.a)});
    }
  }
  EXPECT_LE(worst, 1.5f / 255.0f);
}

// A picture of the viewport's size is copied under the tiles rather than drawn, except into a
// multisampled framebuffer, which cannot take a copy and gets the picture pass. Either way the
// picture comes through exactly inside the viewport (here away from the framebuffer's corner)
// and nothing is written outside it.
TEST_F(DebrisLayerGpuTest, AFullSizePictureComesThroughExactlyInsideTheViewport) {
  const int x = 5, y = 3, w = kW - 9, h = kH - 6;
  const Image picture = Gradient(w, h, 0.0f, 1.0f);
  for (const int samples : {0, 4}) {
    SCOPED_TRACE(samples == 0 ? "single-sampled: copied" : "multisampled: drawn");
    GLuint fbo = 0, colour = 0;
    if (samples > 0) {
      glGenRenderbuffers(1, &colour);
      glBindRenderbuffer(GL_RENDERBUFFER, colour);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, kW, kH);
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
      glGenFramebuffers(1, &fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
      ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    } else {
      fbo = output_.Fbo();
    }
    Prepare(layer_, w, h, w, h);
    SetPicture(layer_, picture);
    SetPieces(layer_, {});
    DebrisControls f = Frame(kFragment, w, h);
    f.amount = 0.0f;
    f.hostViewport[0] = x;
    f.hostViewport[1] = y;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(x, y, w, h);
    layer_.Step(fields_, f, quad_);
    zulhost::HostState expected;
    expected.framebuffer = fbo;
    std::copy(f.hostViewport, f.hostViewport + 4, expected.viewport);
    EXPECT_EQ(zulhost::DescribeStateDifferences(expected), "");
    if (samples > 0) {  // resolved into the single-sampled output
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, output_.Fbo());
      glBlitFramebuffer(0, 0, kW, kH, 0, 0, kW, kH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glDeleteFramebuffers(1, &fbo);
      glDeleteRenderbuffers(1, &colour);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kW, kH);
    const Image got = output_.Read();
    float worst = 0;
    for (int py = 0; py < kH; ++py) {
      for (int px = 0; px < kW; ++px) {
        const bool inside = px >= x && px < x + w && py >= y && py < y + h;
        const Vec4 want = inside ? picture.At(px - x, py - y) : Vec4{0, 0, 0, 0};
        const Vec4 d = got.At(px, py) - want;
        worst = std::max({worst, std::fabs(d.r), std::fabs(d.g), std::fabs(d.b), std::fabs(d.a)});
      }
    }
    EXPECT_LE(worst, 0.5f / 255.0f);
  }
}

TEST_F(DebrisLayerGpuTest, AnOpaquePictureHidesThePiecesBehindIt) {
  Prepare(layer_, kW, kH, kW, kH);
  const Image opaque = Gradient(kW, kH, 1.0f, 1.0f);
  struct Case {
    const char* what;
    float z;
    bool hidden;
  } cases[] = {{"on the performer's plane", 0.0f, true},
               {"just in front of it", -0.04f, true},
               {"far behind", 1.2f, true},
               {"flying at the camera", -0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPicture(layer_, opaque);
    SetPieces(layer_, Scatter(c.z, 0.0f, true));
    FillAtlas(layer_);
    DebrisControls f = Frame(kSolid);
    f.amount = 0.0f;
    Step(f);
    const Image got = output_.Read();
    EXPECT_EQ(zultest::ImagesNear(got, opaque, 0.6f / 255.0f, 0.0f), c.hidden);
  }
}

// Light and Sparks add light only: over a transparent picture their whole contribution is glow,
// whose coverage is its brightness. A lit material covers with its own colour.
TEST_F(DebrisLayerGpuTest, GlowMaterialsAddLightOnly) {
  Prepare(layer_, kW, kH, kW, kH);
  struct Case {
    Material material;
    bool glowOnly;
  } cases[] = {{kLight, true}, {kSparks, true}, {kFragment, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(OptionOf(c.material));
    SetPicture(layer_, Image(kW, kH));
    std::vector<Piece> pieces = Scatter(0.0f, 0.0f, false);  // all behind, none near the floor
    SetPieces(layer_, pieces);
    FillAtlas(layer_);
    DebrisControls f = Frame(c.material);
    f.amount = 0.0f;
    Step(f);
    const Image got = output_.Read();
    int lit = 0, notGlow = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const Vec4 p = got.At(x, y);
        lit += p.a > 0.1f ? 1 : 0;
        notGlow += std::fabs(p.a - std::max({p.r, p.g, p.b})) > 2.0f / 255.0f ? 1 : 0;
      }
    }
    EXPECT_GT(lit, 50);
    if (c.glowOnly) {
      EXPECT_EQ(notGlow, 0);
    } else {
      EXPECT_GT(notGlow, 50);
    }
  }
}

// The same scatter at the limits: every piece as near (z -1.1) or as far (3.0) as depth goes,
// and fast (several frame widths and heights per second).
std::vector<Piece> ScatterAtTheLimits() {
  std::vector<Piece> pieces = Scatter(0.0f, 0.0f, true);
  for (size_t i = 0; i < pieces.size(); ++i) {
    pieces[i].z = i % 2 == 0 ? -1.1f : 3.0f;
    pieces[i].vx *= 12.0f;
    pieces[i].vy *= 8.0f;
  }
  return pieces;
}

// The culled render pass against the plain loop over all 96 pieces: many pieces alive,
// overlapping, near the floor, in front and behind, in a viewport that does not start at the
// origin, at output sizes one pixel over and under a multiple of the culling tile and half a
// tile over, in portrait, at half the render scale, and with pieces at the depth limits and at
// high speed; the tiles drawn as points, and as triangle pairs (a GL without large points).
TEST_F(DebrisLayerGpuTest, CulledRenderMatchesTheLoopOverAllPieces) {
  const std::vector<Material> all = {kFragment, kSolid, kLeaf,   kWater, kViscous,
                                     kGas,      kLight, kSparks, kSand,  kDigital};
  // The shapes that reach furthest past their size, and the snapped blocks.
  const std::vector<Material> farReaching = {kLeaf, kGas, kLight, kSparks, kDigital};
  struct Case {
    const char* what;
    int outW, outH, w, h;  // output, and the effect's picture (render-scaled)
    bool limits;
    const std::vector<Material>& materials;
    bool triangles = false;
  } cases[] = {
      {"every material, picture scaled up", 203, 117, 150, 86, false, all},
      {"16 k + 1", 16 * 12 + 1, 16 * 7 + 1, 16 * 12 + 1, 16 * 7 + 1, false, farReaching},
      {"16 k - 1", 16 * 12 - 1, 16 * 7 - 1, 16 * 12 - 1, 16 * 7 - 1, false, farReaching},
      {"16 k + 8", 16 * 12 + 8, 16 * 7 + 8, 16 * 12 + 8, 16 * 7 + 8, false, farReaching},
      {"portrait", 16 * 7 - 1, 16 * 12 + 1, 16 * 7 - 1, 16 * 12 + 1, false, farReaching},
      {"50 % render scale", 200, 114, 100, 57, false, farReaching},
      {"at the depth limits and fast", 16 * 12 + 1, 16 * 7 - 1, 16 * 12 + 1, 16 * 7 - 1, true, all},
      {"triangles, 16 k + 1", 16 * 12 + 1, 16 * 7 + 1, 16 * 12 + 1, 16 * 7 + 1, false, farReaching,
       true},
      {"triangles, 16 k - 1", 16 * 12 - 1, 16 * 7 - 1, 16 * 12 - 1, 16 * 7 - 1, false, farReaching,
       true},
  };
  DebrisLayer reference;
  reference.SetProgramTexts(DebrisPrograms(true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer_.UseTileTriangles(c.triangles);
    zultest::Target out(c.outW + 11, c.outH + 9, GL_RGBA8);
    const Image picture = Gradient(c.w, c.h, 0.0f, 1.0f);
    const std::vector<Piece> pieces = c.limits ? ScatterAtTheLimits() : Scatter(0.2f, 2.0f, true);
    for (Material material : c.materials) {
      SCOPED_TRACE(kDebrisMaterialNames[material]);
      std::vector<Image> results;
      for (DebrisLayer* layer : {&layer_, &reference}) {
        results.push_back(DrawPieces(*layer, out, picture, pieces, material, 7, 5, c.outW, c.outH));
      }
      // The drivers the tests run on draw points of a tile's size.
      ASSERT_EQ(layer_.PointTiles(), !c.triangles);
      EXPECT_TRUE(zultest::ImagesNear(results[0], results[1], 1.01f / 255.0f, 0.0f));
      // The pieces did show.
      int changed = 0;
      for (int y = 0; y < c.outH; ++y) {
        for (int x = 0; x < c.outW; ++x) {
          const Vec4 d = results[0].At(x + 7, y + 5) -
                         picture.Sample((x + 0.5f) / c.outW, (y + 0.5f) / c.outH);
          changed += std::max({std::fabs(d.r), std::fabs(d.g), std::fabs(d.b), std::fabs(d.a)}) >
                             4.0f / 255.0f
                         ? 1
                         : 0;
        }
      }
      EXPECT_GT(changed, 200);
    }
  }
  layer_.UseTileTriangles(false);
  reference.Release();
}

// Contact shadows reach further along the floor than the pieces that cast them: the culling
// must keep a piece for the tiles its shadow reaches beyond its reach circle. Pieces resting on
// the floor a pixel or two beside the edges of the 16-pixel tiles, in front of and behind the
// performer, over a transparent picture (where the shadow shows), against the loop over all
// pieces.
TEST_F(DebrisLayerGpuTest, ContactShadowsAcrossTileEdgesMatchTheLoop) {
  const int w = 16 * 12 + 1, h = 16 * 7 + 1;
  const float aspect = static_cast<float>(w) / h;
  std::vector<Piece> resting;
  for (int k = 2; k <= 10; ++k) {
    Piece p;
    const float size = 0.025f + 0.005f * static_cast<float>(k % 4);
    p.x = (16.0f * k + (k % 2 == 0 ? 1.5f : -1.5f)) / w;
    p.y = 0.03f + size * 0.5f;  // on the floor
    p.vx = p.vy = 0.0f;
    p.gravity = 0.0f;
    p.size = size;
    p.z = k % 3 == 0 ? 0.8f : -0.6f;
    p.life = 0.8f;
    p.seed = 11.0f * k;
    p.tilt = 0.2f;
    resting.push_back(p);
  }
  DebrisLayer reference;
  reference.SetProgramTexts(DebrisPrograms(true));
  const Image clear = Gradient(w, h, 0.0f, 0.0f);
  for (Material material : {kSolid, kWater, kSand}) {
    SCOPED_TRACE(kDebrisMaterialNames[material]);
    std::vector<Image> results;
    for (DebrisLayer* layer : {&layer_, &reference}) {
      zultest::Target out(w, h, GL_RGBA8);
      results.push_back(DrawPieces(*layer, out, clear, resting, material, 0, 0, w, h));
    }
    EXPECT_TRUE(zultest::ImagesNear(results[0], results[1], 1.01f / 255.0f, 0.0f));
    // The shadows showed, in the tiles beside the pieces' own: pixels of the floor strip, over
    // 2.5 piece sizes from every piece's centre (past any piece's reach at rest), with alpha.
    int shadowed = 0;
    for (int y = 0; y < h * 8 / 100; ++y) {
      for (int x = 0; x < w; ++x) {
        bool beside = true;
        for (const Piece& p : resting) {
          beside = beside && std::fabs((results[1].U(x) - p.x) * aspect) > 2.5f * p.size;
        }
        shadowed += beside && results[1].At(x, y).a > 2.0f / 255.0f ? 1 : 0;
      }
    }
    EXPECT_GT(shadowed, 20);
  }
  reference.Release();
}

}  // namespace
}  // namespace zul
