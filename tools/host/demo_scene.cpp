#include "tools/host/demo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zulhost {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec {
  double x, y;
};
Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y};
}
Vec operator*(Vec a, double s) {
  return {a.x * s, a.y * s};
}
double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}
double Length(Vec a) {
  return std::sqrt(Dot(a, a));
}

double Smoothstep(double e0, double e1, double x) {
  const double u = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}
double Mix(double a, double b, double f) {
  return a + (b - a) * f;
}

// A limb end from a joint: angle 0 points straight down, positive angles point forward.
Vec Limb(Vec joint, double angle, double length) {
  return joint + Vec{std::sin(angle), -std::cos(angle)} * length;
}

// Signed distance from p to a capsule (segment a-b, radius r); negative inside.
double Capsule(Vec p, Vec a, Vec b, double r) {
  const Vec pa = p - a, ba = b - a;
  const double h = std::clamp(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-12), 0.0, 1.0);
  return Length(pa - ba * h) - r;
}

// Approximate signed distance to an axis-aligned ellipse; good enough for a one-pixel edge.
double Ellipse(Vec p, Vec c, Vec radii) {
  const Vec q = {(p.x - c.x) / radii.x, (p.y - c.y) / radii.y};
  return (Length(q) - 1.0) * std::min(radii.x, radii.y);
}

// Integer hash to [0, 1): the figure's cloth grain, identical on every platform.
double Grain(double x, double y) {
  uint32_t h = static_cast<uint32_t>(static_cast<int32_t>(std::floor(x * 140.0))) * 0x8da6b343u;
  h ^= static_cast<uint32_t>(static_cast<int32_t>(std::floor(y * 140.0))) * 0xd8163841u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 0xffffu) / 65536.0;
}

enum class Material { Skin, Hair, Shirt, Sleeve, Trousers, Shoe };

struct Rgb {
  double r, g, b;
};

// Colour of a body point (body units, x forward) for a material; `depth` darkens the far side.
Rgb Shade(Material m, Vec p, double d, double depth) {
  Rgb c{};
  switch (m) {
    case Material::Skin:
      c = {0.88, 0.67, 0.52};
      break;
    case Material::Hair:
      c = {0.24, 0.14, 0.08};
      break;
    case Material::Shirt:
    case Material::Sleeve:
      // Stripes across the chest give the figure strong luma detail.
      c = (static_cast<int>(std::floor(p.y * 38.0)) % 2) ? Rgb{0.82, 0.18, 0.16}
                                                         : Rgb{0.95, 0.90, 0.78};
      break;
    case Material::Trousers:
      c = {0.18, 0.28, 0.58};
      break;
    case Material::Shoe:
      c = {0.10, 0.09, 0.08};
      break;
  }
  // Rounded look: darker towards the silhouette, plus a light from the upper front.
  const double rim = 0.62 + 0.38 * std::clamp(-d / 0.035, 0.0, 1.0);
  const double grain = 0.92 + 0.16 * Grain(p.x, p.y);
  const double k = rim * grain * depth;
  return {std::min(1.0, c.r * k), std::min(1.0, c.g * k), std::min(1.0, c.b * k)};
}

struct Part {
  double d;
  Material m;
};
Part Closer(Part a, Part b) {
  return b.d < a.d ? b : a;
}

struct Skeleton {
  Vec hip, shoulder, neckTop, head;
  Vec knee[2], ankle[2], toe[2];  // [0] near, [1] far
  Vec elbow[2], hand[2];
};

Skeleton Pose(const DemoPose& pose, double t) {
  Skeleton s;
  const double amp = pose.walk;
  const double bob = amp * 0.012 * (1.0 - std::cos(2.0 * pose.phase)) * 0.5;
  s.hip = {0.0, 0.50 - bob};
  s.shoulder = {0.0, 0.765 - bob};
  s.neckTop = {0.0, 0.84 - bob};
  s.head = {0.012, 0.915 - bob};
  for (int i = 0; i < 2; ++i) {
    const double phi = pose.phase + (i ? kPi : 0.0);
    const double thigh = amp * 0.45 * std::sin(phi);
    const double bend = amp * (0.08 + 0.65 * std::pow(std::max(0.0, std::cos(phi)), 2.0));
    const double shin = thigh - bend;
    s.knee[i] = Limb(s.hip, thigh, 0.245);
    s.ankle[i] = Limb(s.knee[i], shin, 0.235);
    s.toe[i] = s.ankle[i] + Vec{std::cos(shin), std::sin(shin)} * 0.07;

    const double swing = -amp * 0.45 * std::sin(phi);
    // The near arm waves high over the head, the far one swings out in front.
    const double upTarget = i == 0 ? 2.75 : 1.55;
    const double foreTarget = i == 0 ? 0.4 * std::sin(2.0 * kPi * 1.6 * t)
                                     : 0.35 + 0.35 * std::sin(2.0 * kPi * 0.8 * t + 1.0);
    const double upper = Mix(swing, upTarget, pose.wave);
    const double fore = upper + Mix(0.15 + amp * 0.25, foreTarget, pose.wave);
    s.elbow[i] = Limb(s.shoulder, upper, 0.16);
    s.hand[i] = Limb(s.elbow[i], fore, 0.15);
  }
  return s;
}

Part LegPart(Vec p, const Skeleton& s, int i) {
  Part r{Capsule(p, s.hip, s.knee[i], 0.048), Material::Trousers};
  r = Closer(r, {Capsule(p, s.knee[i], s.ankle[i], 0.039), Material::Trousers});
  return Closer(r, {Capsule(p, s.ankle[i], s.toe[i], 0.024), Material::Shoe});
}

Part ArmPart(Vec p, const Skeleton& s, int i) {
  Part r{Capsule(p, s.shoulder, s.elbow[i], 0.036), Material::Sleeve};
  r = Closer(r, {Capsule(p, s.elbow[i], s.hand[i], 0.029), Material::Skin});
  return Closer(r, {Length(p - s.hand[i]) - 0.034, Material::Skin});
}

Part BodyPart(Vec p, const Skeleton& s) {
  const Vec chestTop = s.shoulder - Vec{0.0, 0.01};
  Part r{Capsule(p, s.hip + Vec{0.0, 0.08}, chestTop, 0.088),
         p.y < s.hip.y + 0.045 ? Material::Trousers : Material::Shirt};
  r = Closer(
      r, {Capsule(p, s.hip + Vec{-0.03, 0.02}, s.hip + Vec{0.03, 0.02}, 0.07), Material::Trousers});
  r = Closer(r, {Capsule(p, s.shoulder, s.neckTop, 0.032), Material::Skin});
  const double head = Ellipse(p, s.head, {0.062, 0.078});
  const bool hair = p.y > s.head.y + 0.012 || p.x < s.head.x - 0.035;
  return Closer(r, {head, hair ? Material::Hair : Material::Skin});
}

struct Premul {
  double r = 0, g = 0, b = 0, a = 0;
};

// Draws one layer over the accumulated colour.
void Over(Premul* acc, Part part, Vec p, double depth, double edge) {
  const double cover = std::clamp(0.5 - part.d / edge, 0.0, 1.0);
  if (cover <= 0.0) return;
  const Rgb c = Shade(part.m, p, part.d, depth);
  const double keep = 1.0 - cover;
  acc->r = c.r * cover + acc->r * keep;
  acc->g = c.g * cover + acc->g * keep;
  acc->b = c.b * cover + acc->b * keep;
  acc->a = cover + acc->a * keep;
}

uint8_t Byte(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

Rgb Backdrop(double yUp) {
  return {0.03 + 0.07 * yUp, 0.03 + 0.08 * yUp, 0.05 + 0.13 * yUp};
}

}  // namespace

DemoPose DemoPoseAt(double t) {
  struct Segment {
    double t0, t1, x0, x1;
    int facing;
  };
  // Walk in, stand and wave, walk on, pause, turn and walk back: one loop of the scene.
  static const Segment kSegments[] = {{0.0, 3.0, 0.25, 0.50, 1},
                                      {3.0, 7.0, 0.50, 0.50, 1},
                                      {7.0, 10.0, 0.50, 0.75, 1},
                                      {10.0, 11.0, 0.75, 0.75, 1},
                                      {11.0, 16.0, 0.75, 0.25, -1}};
  double tt = std::fmod(t, kDemoPeriod);
  if (tt < 0) tt += kDemoPeriod;
  DemoPose pose;
  double walked = 0.0;  // frame widths walked since the loop started
  for (const Segment& s : kSegments) {
    if (tt >= s.t1) {
      walked += std::fabs(s.x1 - s.x0);
      continue;
    }
    const double u = (tt - s.t0) / (s.t1 - s.t0);
    const double e = u * u * (3.0 - 2.0 * u);
    const double speed = std::fabs(s.x1 - s.x0) * 6.0 * u * (1.0 - u) / (s.t1 - s.t0);
    pose.x = Mix(s.x0, s.x1, e);
    pose.facing = s.facing;
    pose.walk = std::clamp(speed / 0.06, 0.0, 1.0);
    walked += std::fabs(pose.x - s.x0);
    break;
  }
  pose.phase = 2.0 * kPi * walked / 0.09;
  pose.wave = Smoothstep(3.0, 3.6, tt) * (1.0 - Smoothstep(6.4, 7.0, tt));
  return pose;
}

void RenderDemoFrame(double t, int width, int height, bool backdrop, Image* out) {
  *out = Image(width, height);
  if (out->empty()) return;
  const double H = height;
  const double scale = 0.72;  // figure height in frame heights
  const double floorY = 0.10;
  const DemoPose pose = DemoPoseAt(t);
  // Arm waving runs on the loop's own time so that the whole scene repeats exactly.
  double loopTime = std::fmod(t, kDemoPeriod);
  if (loopTime < 0) loopTime += kDemoPeriod;
  const Skeleton s = Pose(pose, loopTime);
  const double cx = pose.x * width / H;
  const double pixel = 1.0 / (H * scale);  // one pixel in body units
  const double edge = 1.5 * pixel;         // width of the soft matte edge

  // Frame pixels that can hold the figure: the skeleton's joints plus the thickest radius.
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  const Vec joints[] = {s.hip,     s.shoulder, s.neckTop,  s.head + Vec{0, 0.08},
                        s.knee[0], s.knee[1],  s.ankle[0], s.ankle[1],
                        s.toe[0],  s.toe[1],   s.elbow[0], s.elbow[1],
                        s.hand[0], s.hand[1]};
  for (const Vec& j : joints) {
    minX = std::min(minX, j.x);
    maxX = std::max(maxX, j.x);
    minY = std::min(minY, j.y);
    maxY = std::max(maxY, j.y);
  }
  const double margin = 0.1 + 2.0 * edge;
  const double x0 = cx + std::min(minX * pose.facing, maxX * pose.facing) * scale - margin * scale;
  const double x1 = cx + std::max(minX * pose.facing, maxX * pose.facing) * scale + margin * scale;
  const double y0 = floorY + (minY - margin) * scale;
  const double y1 = floorY + (maxY + margin) * scale;
  const int px0 = std::max(0, static_cast<int>(std::floor(x0 * H)));
  const int px1 = std::min(width, static_cast<int>(std::ceil(x1 * H)));
  const int py0 = std::max(0, static_cast<int>(std::floor(y0 * H)));
  const int py1 = std::min(height, static_cast<int>(std::ceil(y1 * H)));

  for (int row = 0; row < height; ++row) {
    const int yUp = height - 1 - row;
    const Rgb bg = Backdrop((yUp + 0.5) / H);
    const bool rowHasFigure = yUp >= py0 && yUp < py1;
    for (int x = 0; x < width; ++x) {
      Premul acc;
      if (rowHasFigure && x >= px0 && x < px1) {
        const double sx = (x + 0.5) / H, sy = (yUp + 0.5) / H;
        const Vec p = {(sx - cx) / scale * pose.facing, (sy - floorY) / scale};
        // Back to front: far leg and arm, body and head, near leg and arm.
        Over(&acc, LegPart(p, s, 1), p, 0.72, edge);
        Over(&acc, ArmPart(p, s, 1), p, 0.72, edge);
        Over(&acc, BodyPart(p, s), p, 1.0, edge);
        Over(&acc, LegPart(p, s, 0), p, 1.0, edge);
        Over(&acc, ArmPart(p, s, 0), p, 1.0, edge);
      }
      if (backdrop) {
        const double keep = 1.0 - acc.a;
        acc.r += bg.r * keep;
        acc.g += bg.g * keep;
        acc.b += bg.b * keep;
        acc.a = 1.0;
      }
      uint8_t* o = out->Pixel(x, row);
      // Round alpha first and keep colour at or below it: valid premultiplied bytes.
      o[3] = Byte(acc.a);
      o[0] = std::min(Byte(acc.r), o[3]);
      o[1] = std::min(Byte(acc.g), o[3]);
      o[2] = std::min(Byte(acc.b), o[3]);
    }
  }
}

void RenderDiscField(int count, int width, int height, Image* out) {
  *out = Image(width, height);
  if (out->empty()) return;
  count = std::max(0, std::min(count, 16));
  const double cellW = width / 4.0, cellH = height / 4.0;
  const double radius = 0.3 * std::min(cellW, cellH);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int col = std::min(3, static_cast<int>(x / cellW));
      const int row = std::min(3, static_cast<int>(y / cellH));
      const double cx = (col + 0.5) * cellW, cy = (row + 0.5) * cellH;
      const bool disc = row * 4 + col < count && std::hypot(x + 0.5 - cx, y + 0.5 - cy) < radius;
      uint8_t* p = out->Pixel(x, y);
      p[0] = p[1] = p[2] = static_cast<uint8_t>(disc ? 245 : 12);
      p[3] = 255;
    }
  }
}

}  // namespace zulhost
