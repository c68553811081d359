#include "framework/memory_sizes.h"

#include <algorithm>
#include <cmath>

namespace zul {

namespace {

int RoundAtLeast8(float v) {
  return std::max(8, static_cast<int>(std::lround(v)));
}

// Scales (w, h) down to `pixels` with truncation when it holds more.
Size CapArea(int w, int h, double pixels) {
  const double area = static_cast<double>(w) * static_cast<double>(h);
  if (area / pixels <= 1.0) return Size{w, h};
  const double f = 1.0 / std::sqrt(area / pixels);
  return Size{std::max(8, static_cast<int>(w * f)), std::max(8, static_cast<int>(h * f))};
}

}  // namespace

Size MemorySize(int hostWidth, int hostHeight, float scale) {
  const int w = RoundAtLeast8(static_cast<float>(hostWidth) * scale);
  const int h = RoundAtLeast8(static_cast<float>(hostHeight) * scale);
  return CapArea(w, h, kMemoryPixelCap);
}

Size PreSize(int hostWidth, int hostHeight, float renderScale, const PreSettings& settings) {
  if (settings.fixedWidth > 0) return Size{settings.fixedWidth, settings.fixedHeight};
  const Size scaled = RenderScaledSize(hostWidth, hostHeight, renderScale);
  const auto iw = static_cast<float>(scaled.width);
  const auto ih = static_cast<float>(scaled.height);
  float k = settings.scale;
  float ph = ih * k;
  // The scaled height before its floor of 16 decides: large outputs keep at least 720 rows,
  // small ones are not reduced at all.
  if (std::lround(static_cast<float>(hostHeight) * renderScale) > 720) {
    if (ph < 720.0f) {
      k = 720.0f / ih;
      ph = ih * k;
    }
  } else if (ih > ph) {
    k = 1.0f;
    ph = ih;
  }
  const int pw = RoundAtLeast8(k * iw);
  return CapArea(pw, RoundAtLeast8(ph), std::max(4096.0, settings.pixelBudget));
}

int EchoSlot(int writeIndex, int count, int i) {
  if (count < 1) return 0;
  const int back = writeIndex - 1 - std::min(i, count - 1);
  return ((back % count) + count) % count;
}

}  // namespace zul
