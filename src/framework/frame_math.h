// The frame's arithmetic, without GL: field size, render scale, frame step, edge smoothing,
// bar count and the input's texture mapping.
#pragma once

#include <cstdint>

namespace zul {

constexpr int kFieldWidth = 480;
constexpr float kFieldTexelX = 1.0f / 480.0f;

// Option index of a parameter value: rounded to nearest, halves away from zero; -1 for NaN.
int OptionIndex(float value);

// Most rows a field has: 480 × 2048 keeps square cells up to a portrait aspect of 1 : 4.27 and
// stays far inside any GL 4.1 texture limit (at least 16384).
constexpr int kFieldMaxRows = 2048;

// round(max(1, H) × 480 / max(1, W)), halves away from zero, at least 16, and at most
// kFieldMaxRows and the kit viewport's own height (when that is above 16): fields never have
// more rows than the output, so a 1 × 1 output costs a 480 × 16 field, not 480 × 480.
int FieldHeightFor(uint32_t kitWidth, uint32_t kitHeight);

// Render scale for a `Render_Scale` option index ("Auto" 0, "Full" 1, "75%" 2, "50%" 3) and a
// host viewport of W × H: "Auto" keeps up to about 9.8 million pixels at full size and draws
// larger outputs at the pixel count of 3840 × 2160.
float RenderScaleFor(int optionIndex, int width, int height);

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};
// max(16, round(W × s)) × max(16, round(H × s)), single precision, halves away from zero.
Size RenderScaledSize(int width, int height, float scale);

// Seconds between physics updates: 1/60 when unknown (last < 0) or when time stood still or
// went back, else now − last clamped to 1/240..1/15.
float FrameStepFor(double now, double lastPhysicsTime);

// Share of the old value kept per frame by the edge smoothing: (0.9 × Edge_Smooth)^(60 × step).
float EdgeSmoothingFactor(float edgeSmooth, float frameStep);

// Share of the motion history kept per frame: (Motion_Decay clamped to 0..0.999)^(60 × step).
float DecayFactor(float motionDecay, float frameStep);

// Counts completed bars from the host's bar phase: a phase that falls by more than half a bar
// starts a new bar.
struct BarCounter {
  float barsCompleted = 0.0f;
  float lastPhase = 0.0f;
  void Update(float phase);
};

// The part of the input texture that holds the picture. False for a record the frame cannot
// use (no picture, no texture); a picture larger than its texture is clamped to the texture.
bool InputMaxUV(uint32_t width, uint32_t height, uint32_t hwWidth, uint32_t hwHeight, float* u,
                float* v);

// Warm-up counters: a history that was (re)made runs its first two updates cold.
struct WarmUp {
  int counter = 2;
  void Reset() { counter = 2; }
  float Warm() const { return counter < 1 ? 1.0f : 0.0f; }
  void Step() {
    if (counter > 0) --counter;
  }
};

}  // namespace zul
