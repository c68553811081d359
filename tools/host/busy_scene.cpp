#include "tools/host/busy_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zulhost {
namespace {

constexpr double kTau = 6.28318530717958647692;

struct Rgb {
  double r, g, b;
};
Rgb Mix(Rgb a, Rgb b, double f) {
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

double Smoothstep(double e0, double e1, double x) {
  const double u = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}

// A colour that drifts round the hue circle over time.
Rgb Drift(double hue, double sat, double val) {
  const double h = hue - std::floor(hue);
  const auto channel = [&](double offset) {
    double p = std::fabs(std::fmod(h + offset, 1.0) * 6.0 - 3.0) - 1.0;
    p = std::clamp(p, 0.0, 1.0);
    return val * (1.0 - sat + sat * p);
  };
  return {channel(0.0), channel(2.0 / 3.0), channel(1.0 / 3.0)};
}

// A soft stripe profile: 0..1 and back, a triangle wave of period 1 in `phase`. Unlike a sine,
// it has no flat top: wherever it pans, every point of it changes.
double Stripe(double phase) {
  return std::fabs(2.0 * (phase - std::floor(phase)) - 1.0);
}

// A disc that sweeps over the frame on a Lissajous path (all lengths in picture heights).
struct Disc {
  double ax, wx, px;  // x = aspect * (0.5 + ax * sin(wx t + px))
  double ay, wy, py;  // y = 0.5 + ay * sin(wy t + py)
  double radius;
  double hue;
};
constexpr Disc kDiscs[] = {
    {0.42, 0.9, 0.0, 0.38, 1.3, 0.7, 0.20, 0.02}, {0.35, 1.7, 2.1, 0.30, 1.1, 2.9, 0.14, 0.18},
    {0.46, 1.2, 4.0, 0.41, 2.1, 1.2, 0.09, 0.35}, {0.30, 2.3, 1.0, 0.36, 1.6, 4.4, 0.17, 0.52},
    {0.44, 1.4, 5.2, 0.25, 2.7, 0.3, 0.07, 0.66}, {0.25, 2.9, 3.3, 0.42, 0.8, 5.5, 0.12, 0.81},
    {0.40, 0.7, 2.6, 0.33, 1.9, 3.6, 0.24, 0.93},
};

}  // namespace

void RenderBusyFrame(double t, int width, int height, Image* out) {
  *out = Image(width, height);
  if (out->empty()) return;
  const double H = height;
  const double aspect = width / H;

  // Stripes along (1, 2) and (2, -1) in pixels: each is a function of one integer per pixel,
  // x + 2y or 2x - y + height, looked up in a table made once per frame. They pan at different
  // speeds, one a period of about a tenth of the height per second or more.
  const double sqrt5 = std::sqrt(5.0);
  std::vector<double> stripeA(static_cast<size_t>(width) + 2 * static_cast<size_t>(height));
  for (size_t i = 0; i < stripeA.size(); ++i) {
    stripeA[i] = Stripe(static_cast<double>(i) / (sqrt5 * H * 0.11) - t * 1.6);
  }
  std::vector<double> stripeB(2 * static_cast<size_t>(width) + static_cast<size_t>(height));
  for (size_t j = 0; j < stripeB.size(); ++j) {
    const double p = (static_cast<double>(j) - H) / (sqrt5 * H * 0.075);
    stripeB[j] = 0.5 + 0.5 * std::sin(kTau * (p + t * 0.6));
  }
  // A third set, upright, tints the other two: where both stand still for a moment, it moves.
  std::vector<double> stripeC(static_cast<size_t>(width));
  for (size_t x = 0; x < stripeC.size(); ++x) {
    stripeC[x] = 0.5 + 0.5 * std::sin(kTau * (static_cast<double>(x) / (H * 0.13) + t * 0.8));
  }
  // Light and dark stripe colours, far apart in luma at every hue: the panning triangle wave
  // changes the luma of every point faster than the other sets can undo it.
  const Rgb a0 = Mix(Drift(0.07 * t, 0.8, 1.0), Rgb{1.0, 1.0, 1.0}, 0.45);
  const Rgb a1 = Drift(0.07 * t + 0.45, 0.9, 0.22);

  struct Placed {
    double x, y, inner2, outer2;
    int x0, x1, y0, y1;  // pixel box (y up)
    Rgb colour;
  };
  std::vector<Placed> discs;
  for (const Disc& d : kDiscs) {
    Placed p;
    p.x = aspect * (0.5 + d.ax * std::sin(d.wx * t + d.px)) * H;
    p.y = (0.5 + d.ay * std::sin(d.wy * t + d.py)) * H;
    // The radius breathes, so that even a disc standing still changes.
    const double r = d.radius * (1.0 + 0.15 * std::sin(2.3 * t + 7.0 * d.hue)) * H;
    p.inner2 = (0.6 * r) * (0.6 * r);
    p.outer2 = r * r;
    p.x0 = std::max(0, static_cast<int>(std::floor(p.x - r)));
    p.x1 = std::min(width, static_cast<int>(std::ceil(p.x + r)) + 1);
    p.y0 = std::max(0, static_cast<int>(std::floor(p.y - r)));
    p.y1 = std::min(height, static_cast<int>(std::ceil(p.y + r)) + 1);
    p.colour = Drift(d.hue + 0.11 * t, 0.85, 1.0);
    discs.push_back(p);
  }

  for (int row = 0; row < height; ++row) {
    const int yUp = height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const double sa = stripeA[static_cast<size_t>(x) + 2 * static_cast<size_t>(yUp)];
      const double sb = stripeB[2 * static_cast<size_t>(x) + static_cast<size_t>(height - yUp)];
      const double sc = stripeC[static_cast<size_t>(x)];
      Rgb c = Mix(a1, a0, sa);
      const double shade = 0.65 + 0.3 * sb;
      c = {c.r * shade + 0.1 * sc, c.g * shade, c.b * shade + 0.1 * (1.0 - sc)};
      for (const Placed& d : discs) {
        if (yUp < d.y0 || yUp >= d.y1 || x < d.x0 || x >= d.x1) continue;
        const double dx = x + 0.5 - d.x, dy = yUp + 0.5 - d.y;
        const double d2 = dx * dx + dy * dy;
        const double cover = 1.0 - Smoothstep(d.inner2, d.outer2, d2);
        if (cover <= 0.0) continue;
        // Rings that run outwards inside the disc, so that its inside moves even while the
        // disc turns at the end of its path.
        const double lit = 0.45 + 0.55 * Stripe(std::sqrt(d2) / (0.045 * H) - 1.3 * t);
        const Rgb dc = {d.colour.r * lit, d.colour.g * lit, d.colour.b * lit};
        c = Mix(c, dc, cover);
      }
      uint8_t* o = out->Pixel(x, row);
      o[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0, 1.0) * 255.0));
      o[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0, 1.0) * 255.0));
      o[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0, 1.0) * 255.0));
      o[3] = 255;
    }
  }
}

}  // namespace zulhost
