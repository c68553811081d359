/*
 * Draws one soft-edged disc per frame, pixel by pixel. SwingCentre gives its position from the
 * time and the aspect, and RenderSwingFrame measures each pixel centre's distance to it in picture
 * heights, with y pointing up. Nothing is kept between calls, so frames can be rendered in any
 * order.
 */
#include "tools/host/swing_scene.h"

#include <algorithm>
#include <cmath>

namespace zulhost {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

SwingPosition SwingCentre(double t, double aspect) {
  // A pendulum's swing: side to side in one second, fastest in the middle, lowest there too.
  const double phase = std::sin(kPi * t);
  // At the extremes the rim stays half a radius inside the frame: aspect 2 gives a reach of 0.85.
  // At aspect 0.3 or less the disc stays centred.
  const double reach = std::max(aspect * 0.5 - kSwingRadius * 1.5, 0.0);
  return {aspect * 0.5 + reach * phase, 0.35 + 0.15 * phase * phase};
}

void RenderSwingFrame(double t, int width, int height, Image* out) {
  *out = Image(width, height);
  const double h = static_cast<double>(height);
  const double aspect = static_cast<double>(width) / h;
  const SwingPosition c = SwingCentre(t, aspect);
  const double pixel = 1.0 / h;
  for (int row = 0; row < height; ++row) {
    const double y = (static_cast<double>(height - 1 - row) + 0.5) / h;  // rows are top-down
    for (int x = 0; x < width; ++x) {
      const double px = (static_cast<double>(x) + 0.5) / h;
      const double dx = px - c.x, dy = y - c.y;
      const double d = std::sqrt(dx * dx + dy * dy);
      // Coverage falls from 1 to 0 across one pixel centred on the rim, with 0.5 exactly at the
      // radius.
      const double alpha = std::clamp((kSwingRadius - d) / pixel + 0.5, 0.0, 1.0);
      if (alpha <= 0.0) continue;
      // Bands of colour across the disc, fixed to it, and a darker rim.
      const double u = (dx + kSwingRadius) / (2.0 * kSwingRadius);
      const double shade = 0.55 + 0.45 * (1.0 - d / kSwingRadius);
      const double rgb[3] = {0.5 + 0.5 * std::cos(2.0 * kPi * (u + 0.0)),
                             0.5 + 0.5 * std::cos(2.0 * kPi * (u + 0.33)),
                             0.5 + 0.5 * std::cos(2.0 * kPi * (u + 0.67))};
      uint8_t* p = out->Pixel(x, row);
      for (int k = 0; k < 3; ++k) {
        // shade and the bracket are at most 1, so no colour exceeds alpha, as premultiplied pixels
        // require.
        p[k] = static_cast<uint8_t>(std::lround(255.0 * alpha * shade * (0.2 + 0.8 * rgb[k])));
      }
      p[3] = static_cast<uint8_t>(std::lround(255.0 * alpha));
    }
  }
}

}  // namespace zulhost
