/*
 * Turns sizes, option values and clock readings into the numbers a frame runs on. The free
 * functions keep no state; BarCounter alone remembers something between calls. DecayFactor and
 * EdgeSmoothingFactor raise a share per 1/60 s to the power 60 × step, so a fade takes the same
 * time at any frame rate within the limits FrameStepFor sets.
 */
#include "framework/frame_math.h"

#include <algorithm>
#include <cmath>

namespace zul {

int OptionIndex(float value) {
  if (!std::isfinite(value)) return -1;
  return static_cast<int>(std::round(std::clamp(value, -1.0e6f, 1.0e6f)));
}

int FieldHeightFor(uint32_t kitWidth, uint32_t kitHeight) {
  const double w = std::max(1.0, static_cast<double>(kitWidth));
  const double h = std::max(1.0, static_cast<double>(kitHeight));
  const double rows = std::round(h * 480.0 / w);
  // Bounded so that every aspect gets a field the GL can hold (tall and narrow viewports,
  // 1 × N, a zero width) and a tiny output does not pay for a tall field it cannot show.
  const double limit =
      std::max(16.0, std::min(static_cast<double>(kFieldMaxRows), static_cast<double>(kitHeight)));
  // 320 × 240 works out at 360 rows and is cut to its own 240.
  return static_cast<int>(std::clamp(rows, 16.0, limit));
}

float RenderScaleFor(int optionIndex, int width, int height) {
  switch (optionIndex) {
    case 1: return 1.0f;
    case 2: return 0.75f;
    case 3: return 0.5f;
    default: break;
  }
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  if (pixels > 1.0) {
    // 5120 × 2880 gives sqrt(8294400 / 14745600) = 0.75; results from 0.92 up fall through to full
    // size.
    const double s = std::sqrt(8294400.0 / pixels);
    if (s < 0.92) return static_cast<float>(s);
  }
  return 1.0f;
}

Size RenderScaledSize(int width, int height, float scale) {
  const auto scaled = [scale](int n) {
    const float v = static_cast<float>(n) * scale;
    return std::max(16, static_cast<int>(std::lround(v)));
  };
  return Size{scaled(width), scaled(height)};
}

float FrameStepFor(double now, double lastPhysicsTime) {
  // The negated comparison is also true for a NaN `now`, which would otherwise pass through the
  // clamp.
  if (lastPhysicsTime < 0.0 || !(lastPhysicsTime < now)) return 1.0f / 60.0f;
  return static_cast<float>(std::clamp(now - lastPhysicsTime, 1.0 / 240.0, 1.0 / 15.0));
}

float DecayFactor(float motionDecay, float frameStep) {
  // With 0.9, a 1/30 s step keeps 0.9² = 0.81, as two 1/60 s steps would.
  return std::pow(std::clamp(motionDecay, 0.0f, 0.999f), 60.0f * frameStep);
}

float EdgeSmoothingFactor(float edgeSmooth, float frameStep) {
  return std::pow(0.9f * edgeSmooth, 60.0f * frameStep);
}

void BarCounter::Update(float phase) {
  if (phase < lastPhase - 0.5f) barsCompleted += 1.0f;
  lastPhase = phase;
}

bool InputMaxUV(uint32_t width, uint32_t height, uint32_t hwWidth, uint32_t hwHeight, float* u,
                float* v) {
  // `u` and `v` stay untouched on this path.
  if (width == 0 || height == 0 || hwWidth == 0 || hwHeight == 0) return false;
  *u = std::min(1.0f, static_cast<float>(width) / static_cast<float>(hwWidth));
  *v = std::min(1.0f, static_cast<float>(height) / static_cast<float>(hwHeight));
  return true;
}

}  // namespace zul
