// The debris layer's formulas worked out on the CPU, step by step as the layer's description
// states them, for the tests that hold the GPU passes to them: one frame of a living piece's
// flight away from the body, and one piece drawn over the effect's picture at one pixel (with
// no reach: everything its coverage shows).
#pragma once

#include <algorithm>
#include <cmath>

#include "framework/debris/materials.h"
#include "support/gl_test.h"

namespace zul {
namespace debrisref {

using zultest::Image;
using zultest::Vec4;

// One piece's state, in the order of the four state textures.
struct Piece {
  // Each row is one texel, and Texel walks the sixteen floats as one run, so a field added,
  // removed or moved shifts everything after it into another channel or texture.
  float x = 0.5f, y = 0.5f, vx = 0.0f, vy = 0.0f;
  float life = 1.0f, gravity = 4.9f, angle = 0.0f, spin = 0.0f;
  float size = 0.02f, seed = 10.0f, spawned = 0.0f, lifeFactor = 1.0f;
  float z = 0.0f, zv = 0.0f, tilt = 0.0f, tiltSpeed = 0.0f;

  // k runs from 0 to 3 and picks a row by pointer offset: Texel(2) is &x + 8, the address of size.
  const float* Texel(int k) const { return &x + 4 * k; }
  float* Texel(int k) { return &x + 4 * k; }
};

constexpr float kPi = 3.14159f;

inline float Fract(float v) {
  // Rounding down keeps negative input in range too: -0.25 gives 0.75, where a truncating
  // remainder would give -0.25.
  return v - std::floor(v);
}
inline float Smooth(float a, float b, float v) {
  return zultest::Smoothstep(a, b, v);
}
inline float MixF(float a, float b, float t) {
  return a + (b - a) * t;
}

// The layer's hash of a 2-vector, to [0, 1).
inline float Hash(float a, float b) {
  // The two arguments are scaled differently, so swapping them gives another number; StepLiving
  // uses that to draw two values from one pair. d must be taken before either part is shifted by
  // it.
  float px = Fract(a * 123.34f), py = Fract(b * 456.21f);
  const float d = px * (px + 45.32f) + py * (py + 45.32f);
  px += d;
  py += d;
  return Fract(px * py);
}

struct V2 {
  float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline V2 operator-(V2 a, V2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline V2 operator*(V2 a, float s) {
  return {a.x * s, a.y * s};
}
inline float Dot(V2 a, V2 b) {
  return a.x * b.x + a.y * b.y;
}
inline float Len(V2 a) {
  return std::sqrt(Dot(a, a));
}

struct V3 {
  float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator*(V3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline V3 operator*(V3 a, V3 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float Dot(V3 a, V3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 Mix(V3 a, V3 b, float t) {
  return a * (1 - t) + b * t;
}
inline V3 Min1(V3 a) {
  // Caps only the top; negative channels pass through.
  return {std::min(a.x, 1.0f), std::min(a.y, 1.0f), std::min(a.z, 1.0f)};
}
inline V3 Rgb(const Vec4& c) {
  return {c.r, c.g, c.b};
}

// Straight colour of a premultiplied one, or the fallback where it is (nearly) transparent.
inline V3 Unpm(const Vec4& c, V3 fallback) {
  // The threshold keeps the division away from an alpha of zero.
  return c.a > 0.001f ? V3{c.r / c.a, c.g / c.a, c.b / c.a} : fallback;
}

// ------------------------------------------------------------------------------- simulation

// What one simulation draw is given besides the piece: the frame step, the frame's aspect, the
// frame's seed and the collision and floor strengths as the shader sees them (mCollide already
// multiplied by `Collide`).
struct SimFrame {
  float dt = 1.0f / 60.0f;
  float aspect = 16.0f / 9.0f;
  float seed = 1.61803f;
  float collide = 1.0f;
  float floor = 1.0f;
};

// One frame of piece i, alive, with no body anywhere near it.
inline Piece StepLiving(Piece p, int i, const DebrisMaterial& m, const SimFrame& f) {
  // Positions are in fractions of the frame, y upwards. The order of the steps matters: drag and
  // turbulence, then floor, then sides, then depth, turn and life, each reading what the one
  // before left.
  const float fi = static_cast<float>(i), s = f.seed, dt = f.dt;
  p.spawned = 0.0f;
  // A factor of 0.1 or less counts as unset and becomes 1, which also keeps the life step below
  // from dividing by a factor near zero.
  p.lifeFactor = p.lifeFactor > 0.1f ? p.lifeFactor : 1.0f;
  // Exact linear drag towards the terminal velocity.
  const float mid = (m.mSizeMin + m.mSizeMax) / 2.0f;
  // Larger pieces answer the air more slowly: twice the middle size doubles tau, and the clamp
  // holds the ratio between 0.35 and 2.8.
  const float tau = m.mTau * zultest::Clamp(p.size / std::max(mid, 1e-4f), 0.35f, 2.8f);
  // The share of the difference from terminal velocity that survives the frame. Being exponential,
  // two half steps leave the same share as one whole step.
  const float k = std::exp(-dt / tau);
  // Despite its letter this is a velocity, the terminal one: gravity 4.9 with tau 0.5 gives -2.45
  // frame heights per second.
  const V2 g{0.0f, -p.gravity * tau};
  const V2 u{p.vx, p.vy};
  V2 v = g + (u - g) * k;
  // A random kick grows with the square root of dt, so its spread over a given time does not
  // depend on the frame rate. x is divided by the aspect because it is measured in frame widths.
  v = v + V2{(Hash(fi, s) - 0.5f) / f.aspect, Hash(s, fi + 5.0f) - 0.5f} *
              (m.mTurb * std::sqrt(dt) * 4.0f);
  // The integral of the drag curve from the old velocity u; the turbulent kick added to v above
  // moves the piece only from the next frame on.
  V2 pos = V2{p.x, p.y} + g * dt + (u - g) * (tau * (1.0f - k));
  // The floor.
  if (f.floor > 0.5f && f.collide > 0.0f && p.gravity > 0.05f) {
    const float floorY = 0.03f + p.size * 0.5f;
    if (pos.y < floorY) {
      pos.y = floorY;
      if (v.y < 0.0f) {
        v.y = -v.y * m.mRest;
        // A rebound this slow is dropped so that a piece comes to rest: with mRest 0.3, a fall at
        // 0.15 would rebound at 0.045 and stops instead.
        if (v.y < 0.06f) v.y = 0.0f;
        v.x *= 1.0f - m.mFric * 0.7f;
        p.spin *= 0.4f;
        p.tiltSpeed *= 0.3f;
      }
      // Sliding friction acts in each frame of contact, while the losses above need a downward
      // hit.
      v.x *= std::exp(-dt * 6.0f * m.mFric);
      // Eases a quarter of the way to the nearest multiple of π, where the piece lies flat: a tilt
      // of 2.0 heads for 3.14 and becomes about 2.29.
      p.tilt = MixF(p.tilt, std::floor(p.tilt / kPi + 0.5f) * kPi, 0.25f);
    }
  }
  // The frame's sides.
  if (f.collide > 0.0f) {
    // Only a piece still heading outwards is turned back; without the velocity test one already
    // returning would be reversed again.
    if (pos.x < 0.0f && v.x < 0.0f) {
      pos.x = 0.0f;
      v.x = -v.x * m.mRest;
    }
    if (pos.x > 1.0f && v.x > 0.0f) {
      pos.x = 1.0f;
      v.x = -v.x * m.mRest;
    }
  }
  p.zv *= k;
  // Depth moves by the already slowed zv, whereas angle and tilt below move by their speeds before
  // decay. The lower limit leaves a camera distance of at least 0.9 in Project.
  p.z = zultest::Clamp(p.z + p.zv * dt, -1.1f, 3.0f);
  p.angle += p.spin * dt;
  p.spin *= std::exp(-dt / 1.5f);
  p.tilt += p.tiltSpeed * dt;
  p.tiltSpeed *= std::exp(-dt / 2.0f);
  // Life is a fraction running from 1 to 0: with mLife 2 and a factor of 1, a step of 1/60 s takes
  // 1/120 of it.
  p.life -= dt / (m.mLife * p.lifeFactor);
  // Leaving the frame by a margin ends the piece; the margin is wider at the top, 0.35 against
  // 0.2. Dead means exactly 0 after the clamp below, which DrawOne tests for.
  if (pos.x < -0.2f || pos.x > 1.2f || pos.y < -0.2f || pos.y > 1.35f) p.life = 0.0f;
  p.life = std::max(p.life, 0.0f);
  p.x = pos.x;
  p.y = pos.y;
  p.vx = v.x;
  p.vy = v.y;
  return p;
}

// ------------------------------------------------------------------------------- rendering

// What the render pass draws one piece from.
struct Scene {
  const Image* picture = nullptr;  // the effect's picture (intermediate target), premultiplied
  const Image* atlas = nullptr;    // 384 × 256, piece i's tile at column i mod 12, row i div 12
  const DebrisMaterial* material = nullptr;
  Piece piece;  // as the render pass reads it (after this frame's simulation)
  int index = 0;
  float aspect = 16.0f / 9.0f;
  float lastDt = 1.0f / 60.0f;
  float ptime = 0.0f;
};

// Where a piece lands: its perspective, projected centre, velocity and size.
struct Projection {
  float persp;
  // In frame heights on both axes, x having been multiplied by the aspect; vP is per second.
  V2 cp, vP;
  float speed, sz0;
};
inline Projection Project(const Piece& p, float aspect) {
  const float camera = 2.0f;
  const V2 q{aspect / 2.0f, 0.5f};
  Projection r;
  // Depth 0 is drawn at its own size, z = 2 at half and z = -0.9 at about 1.82 times. The lower
  // bound keeps the divisor positive for a piece at or past the camera.
  r.persp = camera / std::max(camera + p.z, 0.35f);
  // Scaling is about the middle of the frame, so nearer pieces also move outwards from it.
  r.cp = q + (V2{p.x * aspect, p.y} - q) * r.persp;
  r.vP = V2{p.vx * aspect, p.vy} * r.persp;
  r.speed = Len(r.vP);
  r.sz0 = p.size * r.persp;
  return r;
}

// The final pixel at texture coordinate (u, v) with the one piece, premultiplied.
inline Vec4 DrawOne(const Scene& sc, float u, float v) {
  const DebrisMaterial& m = *sc.material;
  const Piece& p = sc.piece;
  // Shapes from 8 up all share the default case below.
  const int shape = std::min(m.mShape, 8);
  const Image& pic = *sc.picture;
  const float aspect = sc.aspect;
  const Vec4 f = pic.Sample(u, v);
  const V2 P{u * aspect, v};
  const V3 lk{-0.4472f, 0.6202f, 0.6202f};
  const V3 white{1, 1, 1};

  // Pieces nearer than the picture and those behind it are gathered apart, and light apart from
  // matter, because the composite at the end stacks them in a fixed order.
  Vec4 front, back;
  V3 glowFront, glowBack;
  float shadow = 0.0f;
  const Projection r = Project(p, aspect);
  const V2 d0 = P - r.cp;
  const float h = p.y - 0.03f;
  // A soft shadow on the floor, five times flatter than wide, fading as the piece rises: at a
  // height of 0.2 exp(-2.4) leaves 9 % of it. It is worked out outside the lambda, so a piece
  // skipped there for flicker or thin coverage still casts it.
  if (h < 0.2f && v < 0.08f) {
    const V2 sp{P.x - r.cp.x, (P.y - 0.03f) * 5.0f};
    shadow = std::max(shadow, std::exp(-Dot(sp, sp) / std::max(2.0f * r.sz0 * r.sz0, 1e-6f)) *
                                  std::exp(-std::max(h, 0.0f) * 12.0f) *
                                  (p.life >= 0.001f ? 1.0f : 0.0f) * 0.5f);
  }
  const auto tile = [&](V2 w) {
    // w runs from 0 to 1 across one tile of the 12 × 8 grid: index 17 is column 5, row 1.
    return sc.atlas->Sample((static_cast<float>(sc.index % 12) + w.x) / 12.0f,
                            (static_cast<float>(sc.index / 12) + w.y) / 8.0f);
  };
  const auto reflectZ = [&](V3 n) {  // reflect(-Lk, n) · (0, 0, 1)
    const V3 i = lk * -1.0f;
    return (i + n * (-2.0f * Dot(n, i))).z;
  };

  // A lambda so that each early return drops only the piece, while the composite after it still
  // runs.
  [&] {
    if (p.life <= 0.0f) return;
    const float life = p.life, age = (1.0f - life) * m.mLife, ph = p.seed;
    // The melt: 0 while life is above one half, rising to 1 at death. Life 0.2 gives about 0.65,
    // which swells the size below by some 23 %.
    const float endB = 1.0f - Smooth(0.0f, 0.5f, life);
    const float sz = r.sz0 * (1.0f + m.mExpand * (1.0f - life)) * (1.0f + 0.35f * endB);
    V2 d = d0 - V2{m.mFlutA / std::max(m.mFlutW, 0.001f) * std::sin(m.mFlutW * age + ph), 0.0f} *
                    r.persp;
    // Half of the last frame's travel, in drawn sizes: speed 6 over 1/60 s at size 0.03 gives
    // 1.67.
    const float bl = r.speed * sc.lastDt * 0.5f / std::max(sz, 1e-4f);
    // Shrinking the offset along the flight stretches the shape by 1 + bl. Shapes 3 and 6 are left
    // out because they add bl to their own length along the velocity.
    if (r.speed > 1e-4f && shape != 3 && shape != 6) {
      const V2 e = r.vP * (1.0f / r.speed);
      d = d - e * (Dot(d, e) * (1.0f - 1.0f / (1.0f + bl)));
    }
    // Overwrites d, so flutter offset and motion blur have no effect on a snapped piece. With
    // cells of 0.1, a centre at 0.53 is drawn around 0.55.
    if (m.mQuant > 0.5f) {
      const float q = std::max(sz, 0.004f);
      d = P - V2{std::floor(r.cp.x / q) + 0.5f, std::floor(r.cp.y / q) + 0.5f} * q;
    }
    const float a = p.angle + (m.mFlutW > 0 ? 0.7f * std::sin(m.mFlutW * age + ph * 1.3f) : 0.0f);
    const float tl = p.tilt + (m.mFlutW > 0 ? 0.9f * std::sin(m.mFlutW * 0.7f * age + ph) : 0.0f);
    // Tilting narrows the piece, but never below this share of its width, so one seen edge-on does
    // not vanish or divide by zero below.
    const float fore = std::max(std::fabs(std::cos(tl)), shape == 2 ? 0.38f : 0.2f);
    // Turned back by the piece's angle and measured in drawn sizes; lf then widens x so that the
    // outline comes out narrowed by the tilt.
    const V2 l = V2{std::cos(a) * d.x + std::sin(a) * d.y, -std::sin(a) * d.x + std::cos(a) * d.y} *
                 (1.0f / sz);
    const V2 lf{l.x / fore, l.y};
    V3 n{std::cos(a) * std::sin(tl), std::sin(a) * std::sin(tl), std::cos(tl)};
    n = n * (1.0f / std::sqrt(Dot(n, n)));
    float dif = std::fabs(Dot(n, lk));
    float backside = std::cos(tl) < 0 ? 0.62f : 1.0f;
    const Vec4 envS = pic.Sample(u + 0.05f / aspect, v) + pic.Sample(u - 0.05f / aspect, v) +
                      pic.Sample(u, v + 0.05f) + pic.Sample(u, v - 0.05f);
    // Room light is the straight colour around the pixel, weakened where the picture is thin; with
    // nothing there it is black.
    const V3 env = Unpm(envS * 0.25f, {}) * std::min(envS.a * 0.25f + 0.15f, 1.0f);
    const auto satan = [](float y, float x) {
      // Pins the angle at the very centre to 0; std::atan2 would give π there for a negative zero
      // x.
      return std::fabs(x) + std::fabs(y) < 1e-20f ? 0.0f : std::atan2(y, x);
    };
    const auto clampTile = [](V2 w) {
      // The margin is 0.64 of a texel on a 32-texel tile, enough to keep a linearly filtered
      // sample out of the neighbouring tile.
      return V2{zultest::Clamp(w.x, 0.02f, 0.98f), zultest::Clamp(w.y, 0.02f, 0.98f)};
    };
    const V2 tuv = clampTile(lf * 0.5f + V2{0.5f, 0.5f});

    // mm is coverage, emissive the share given off as light instead of matter, thick the strength
    // of the rim.
    float mm = 0.0f, emissive = 0.0f, thick = 0.0f;
    Vec4 col;
    switch (shape) {
      case 0: {
        const float th = satan(lf.y, lf.x);
        // Lobes of three and five shifted by the seed keep the rim between 0.5 and 0.94 of the
        // size.
        const float rr =
            0.72f + 0.14f * std::sin(3 * th + ph) + 0.08f * std::sin(5 * th + 1.7f * ph);
        mm = 1 - Smooth(rr - 0.06f, rr, Len(lf));
        thick = Smooth(rr - 0.12f - (1 - fore) * 0.25f, rr - 0.04f, Len(lf)) * 0.35f;
        col = tile(tuv);
        break;
      }
      case 1: {
        // Three to five sides: a seed of 10 gives Fract(3.7) × 3 = 2.1, so five.
        const float ns = 3 + std::floor(Fract(ph * 0.37f) * 3);
        const float th = satan(lf.y, lf.x) + ph;
        const float seg = 6.28318f / ns;
        // Distance to the side of a regular polygon with corners at 1: for a triangle, 0.5 at the
        // middle of a side and 1 at a corner.
        const float rp = std::cos(kPi / ns) / std::cos(th - seg * std::floor(th / seg) - kPi / ns);
        mm = 1 - Smooth(0.82f * rp - 0.03f, 0.82f * rp, Len(lf));
        thick = Smooth(0.82f * rp - 0.1f - (1 - fore) * 0.35f, 0.82f * rp - 0.02f, Len(lf));
        col = tile(tuv);
        col.r += 0.3f * thick * col.a;
        col.g += 0.3f * thick * col.a;
        col.b += 0.3f * thick * col.a;
        break;
      }
      case 2: {
        // Half-width, 0.42 in the middle and 0 at the tips; the max keeps pow from a negative base
        // beyond them, which would give NaN.
        const float w = 0.42f * std::pow(std::max(1 - lf.y * lf.y, 0.0f), 0.7f);
        mm = (1 - Smooth(w - 0.05f, w, std::fabs(lf.x))) * (std::fabs(lf.y) <= 1 ? 1.0f : 0.0f);
        thick = Smooth(w - 0.1f, w - 0.02f, std::fabs(lf.x)) * 0.25f;
        col = tile(tuv);
        const float shade = 0.85f + 0.3f * Smooth(-0.4f, 0.4f, lf.x);
        const float rib = std::exp(-90 * lf.x * lf.x) * col.a;
        col = {col.r * shade + 0.12f * rib, col.g * shade + 0.14f * rib,
               col.b * shade + 0.05f * rib, col.a};
        break;
      }
      case 3: {
        // A drop at rest has no direction to divide out, so it is taken as pointing down.
        const V2 e = r.speed > 1e-4f ? r.vP * (1.0f / r.speed) : V2{0, -1};
        V2 q = V2{Dot(d, e), e.x * d.y - e.y * d.x} * (1.0f / sz);
        q.x /= 1 + m.mStretch * r.speed * 8 + bl;
        mm = 1 - Smooth(0.85f, 1.0f, Len(q));
        const V3 body = Unpm(tile({0.5f, 0.5f}), {0.6f, 0.6f, 0.6f});
        const V3 nd{0.9f * q.x, 0.9f * q.y, std::sqrt(std::max(1 - 0.81f * Dot(q, q), 0.0f))};
        // Grows towards the rim: 0 in the middle, about 0.18 at the edge, where nd.z is about
        // 0.44.
        const float fr = std::pow(1 - nd.z, 3.0f);
        const V3 c = Mix(body * 1.05f + V3{0.08f, 0.08f, 0.08f},
                         env + body * 0.6f + V3{0.25f, 0.25f, 0.25f}, fr) +
                     white * (std::pow(std::max(reflectZ(nd), 0.0f), 50.0f) * 1.6f);
        col = {c.x, c.y, c.z, 0.85f + 0.15f * fr};
        n = nd;
        dif = 1;
        backside = 1;
        break;
      }
      case 4: {
        const float roll = age * (0.6f + 0.4f * Fract(ph));
        const V2 o1 = V2{std::cos(ph + roll), std::sin(ph + roll)} * 0.45f;
        const V2 o2 = V2{std::cos(1.7f * ph - roll), std::sin(1.7f * ph - roll)} * 0.4f;
        // One fixed puff and two circling it in opposite senses; together they cover at most 2.3 ×
        // 0.32 = 0.74.
        mm = (std::exp(-2.2f * Dot(l, l)) + 0.7f * std::exp(-3 * Dot(l - o1, l - o1)) +
              0.6f * std::exp(-3.5f * Dot(l - o2, l - o2))) *
             0.32f;
        const V3 c = Unpm(tile(clampTile(l * 0.15f + V2{0.5f, 0.5f})), {0.5f, 0.5f, 0.5f});
        col = {c.x, c.y, c.z, 1};
        emissive = m.mAdditive;
        break;
      }
      case 5: {
        const float tw = 0.55f + 0.45f * std::sin(sc.ptime * (14 + 10 * Fract(ph)) + 5 * ph);
        // Uses l and not lf, so tilt does not narrow the arms.
        mm = (std::exp(-14 * Dot(l, l)) +
              (std::exp(-22 * std::fabs(l.x)) * std::exp(-1.5f * l.y * l.y) +
               std::exp(-22 * std::fabs(l.y)) * std::exp(-1.5f * l.x * l.x)) *
                  0.5f) *
             MixF(1, tw, m.mTwinkle);
        const V3 c = Mix(Unpm(tile({0.5f, 0.5f}), white), white, 0.35f) * 1.6f;
        col = {c.x, c.y, c.z, 1};
        emissive = 1;
        break;
      }
      case 6: {
        const V2 e = r.speed > 1e-4f ? r.vP * (1.0f / r.speed) : V2{0, 1};
        const V2 q = V2{Dot(d, e), e.x * d.y - e.y * d.x} * (1.0f / sz);
        const float len = 1 + m.mStretch * r.speed * 14 + bl;
        const float along = zultest::Clamp(q.x / len, -1, 0.3f);
        // The streak spans from one length behind the head to 0.3 of a length ahead, fading at
        // both ends.
        mm = std::exp(-6 * q.y * q.y) * Smooth(-1, -0.2f, along) * (1 - Smooth(0, 0.3f, q.x / len));
        mm *= MixF(1, 0.7f + 0.3f * std::sin(sc.ptime * 30 + 7 * ph), m.mTwinkle);
        const float cooling = Smooth(0, 1, age / std::max(m.mLife, 0.001f));
        const V3 hot =
            Mix(Unpm(tile({0.5f, 0.5f}), {1, 0.7f, 0.3f}), {1, 0.95f, 0.8f}, 0.4f) * 1.8f;
        const V3 c = Mix(hot, {1, 0.35f, 0.08f}, cooling * 0.6f);
        col = {c.x, c.y, c.z, 1};
        emissive = 1;
        break;
      }
      case 7: {
        mm = 1 - Smooth(0.7f, 1, Len(l));
        const V3 c = Unpm(tile({0.5f, 0.5f}), {0.7f, 0.7f, 0.7f}) *
                     (0.8f + 0.4f * Hash(static_cast<float>(sc.index), 3));
        col = {c.x, c.y, c.z, 1};
        break;
      }
      default: {
        // The hash changes 15 times a second, and about 18 % of slots go undrawn in each such
        // step.
        if (Hash(static_cast<float>(sc.index), std::floor(sc.ptime * 15)) < 0.18f) return;
        const V2 lq = d * (1.0f / sz);
        const float edge = std::max(std::fabs(lq.x), std::fabs(lq.y));
        mm = edge <= 0.7f ? 1.0f : 0.0f;
        thick = edge >= 0.55f ? 0.4f : 0.0f;
        col = tile(clampTile(lq * 0.5f + V2{0.5f, 0.5f}));
        break;
      }
    }
    // Lit like an object in the room.
    if (emissive < 0.5f && shape != 3) {
      const V3 albedo = Unpm(col, {0.5f, 0.5f, 0.5f});
      const float nearFloor = std::exp(-std::max(p.y - 0.03f, 0.0f) * 10);
      const V3 bounce = Unpm(pic.Sample(u, 0.04f), env) * (0.25f * nearFloor);
      V3 c = albedo * ((0.34f + 0.8f * dif) * backside) + env * albedo * 0.45f + bounce * albedo;
      c = Mix(c, c * 0.55f, thick);
      if (shape == 1 || shape == 3 || shape >= 8) {
        c = c + white * (std::pow(std::max(reflectZ(n), 0.0f), 40.0f) * 0.8f);
      }
      // Capped while straight, then premultiplied again, so no channel exceeds the alpha.
      c = Min1(c) * col.a;
      col = {c.x, c.y, c.z, col.a};
    }
    const float variety = 0.72f + 0.56f * Fract(ph * 3.17f);
    col = {col.r * variety, col.g * variety, col.b * variety, col.a};
    if (shape == 4) {
      const float grow = 1 + m.mExpand * (1 - life);
      // Coverage thins with the area: a cloud grown to twice its size has a quarter of it.
      mm /= grow * grow;
    } else if (shape == 5) {
      // This halo falls off so slowly that 2 sizes out it still adds 0.0044, more than one level
      // of 255.
      mm += 0.18f / (1 + 10 * Dot(l, l));
    }
    const float blob = std::exp(-1.6f * Dot(lf, lf)) * 0.85f;
    // As the melt goes on, the outline gives way to a round blob that keeps only 15 % of its
    // strength at the end.
    mm = MixF(mm, std::min(mm, blob) + blob * 0.35f, endB) * (1 - 0.85f * endB);
    const float dof = zultest::Clamp(std::fabs(p.z) * 0.35f, 0, 0.6f);
    mm *= 1 - dof * 0.35f;
    if (p.z > 0) {
      const float dim = 1 - zultest::Clamp(p.z * 0.18f, 0, 0.45f);
      col = {col.r * dim, col.g * dim, col.b * dim, col.a};
    }
    mm *= Smooth(0, 0.3f, life) / (1 + bl * 0.3f);
    if (mm <= 0.001f) return;
    // The limit lies slightly before the picture's plane, so a piece at z = 0 is drawn behind it.
    const bool inFront = p.z < -0.05f;
    if (emissive > 0) {
      (inFront ? glowFront : glowBack) =
          (inFront ? glowFront : glowBack) + Rgb(col) * (mm * emissive);
      // What went into the glow is taken out of the matter, so nothing counts twice; at emissive 1
      // the layer gets nothing.
      col = col * (1 - emissive);
    }
    col = col * mm;
    Vec4& layer = inFront ? front : back;
    layer = col + layer * (1 - col.a);
  }();

  const auto glowLayer = [](V3 g) {
    // The brightest channel serves as alpha, so that glow shows over a transparent output too.
    return Vec4{g.x, g.y, g.z, zultest::Clamp(std::max({g.x, g.y, g.z}), 0, 1)};
  };
  // From front to back the order is front pieces, their glow, the picture, back pieces, their
  // glow, the shadow; each is weighted by what those before it leave uncovered.
  Vec4 behind = back + glowLayer(glowBack) * (1 - back.a);
  behind = behind + Vec4{0, 0, 0, shadow} * (1 - behind.a);
  const Vec4 res = f + behind * (1 - f.a);
  const Vec4 infront = front + glowLayer(glowFront) * (1 - front.a);
  const Vec4 o = infront + res * (1 - infront.a);
  const float alpha = zultest::Clamp(o.a, 0, 1);
  // Colour is held to the alpha, which glow brighter than 1 would otherwise exceed.
  return {zultest::Clamp(o.r, 0, alpha), zultest::Clamp(o.g, 0, alpha),
          zultest::Clamp(o.b, 0, alpha), alpha};
}

}  // namespace debrisref
}  // namespace zul
