// Zul Alpha's parameters as the host sees them, and the frame's reading of them: every value
// finite and inside its range whatever the host sent, the region the network looks at, and the
// sizes the matte's passes work at. Plain functions, no GL.
#pragma once

#include <cstdint>

#include "kit/params.h"

namespace zul::alpha {

enum class OutputMode { kCutOut = 0, kMatte = 1, kOverlay = 2 };

// Parameter indices, in the order the host sees them.
enum ParamIndex : uint32_t {
  kModel,
  kThreshold,
  kSoftness,
  kGrow,
  kRefine,
  kSmooth,
  kZoom,
  kCenterX,
  kCenterY,
  kInvert,
  kOutput,
  kParamCount
};

// Adds the parameters in that order, with their groups; display names have spaces for '_'.
void AddAlphaParams(kit::ParamList& params);

struct Region {
  float x0 = 0.0f, y0 = 0.0f, x1 = 1.0f, y1 = 1.0f;  // frame coordinates 0..1, bottom-left origin
};

struct AlphaControls {
  int model = 0;  // 0 General, 1 Landscape
  float threshold = 0.5f;
  float softness = 0.2f;
  float grow = 0.0f;
  float refine = 0.8f;
  float smooth = 0.5f;
  float zoom = 1.0f;
  Region region;
  bool invert = false;
  OutputMode output = OutputMode::kCutOut;
};

// The controls from the parameter values; a missing, non-finite or out-of-range value gives the
// default or the nearest end of the range.
AlphaControls ReadAlphaControls(const kit::ParamList& params);

// The region 1/zoom of the frame each way around (cx, cy), moved inside the frame where it would
// leave it.
Region RegionFor(float zoom, float centerX, float centerY);

// The edges of the soft ramp: the matte is 0 at or below `low` and 1 at or above `high`; a hard
// cut (softness 0) has low == high, and the matte is 1 from the threshold on.
struct Ramp {
  float low = 0.5f;
  float high = 0.5f;
};
Ramp RampFor(float threshold, float softness);

// Grow's reach in mask texels across and up: about 2 % of the frame's height at ±1, for a mask of
// maskW × maskH over the region of a frame of frameW × frameH. At most kMaxGrowTexels each way.
constexpr float kMaxGrowTexels = 32.0f;
struct GrowReach {
  float x = 0.0f;
  float y = 0.0f;
};
GrowReach GrowReachFor(float grow, float zoom, int maskW, int maskH, int frameW, int frameH);

// The guided filter's working size for an output of w × h: the output scaled down so that its
// longer side is at most kGuideMaxSide, at least 1 × 1. The filter's cost does not grow with
// the output beyond that.
constexpr int kGuideMaxSide = 512;
struct GuideSize {
  int width = 1;
  int height = 1;
};
GuideSize GuideSizeFor(int w, int h);
// The guided filter's window radius in working texels, and its regularisation.
constexpr int kGuideRadius = 4;
constexpr float kGuideEpsilon = 0.002f;

// How much of the previous frame's mask a texel keeps at `smooth`, for a change of `change`
// between the frames: small changes (the network's flicker) are smoothed, large ones (movement)
// are followed at once, so that nothing trails behind a moving body. Mirrors alpha_temporal.frag.
float TemporalKeep(float smooth, float change);

// The work of the matte's passes in one frame (the network's own is the segmenter's), as a GPU
// pays it: passes, fragments shaded and texels fetched, split into the output pass, the only one
// at the output's size, and the rest. Mirrors MattePasses::Run and the shaders' taps.
struct MatteWork {
  int passes = 0;
  int64_t fragments = 0;
  int64_t fetches = 0;
  int64_t outputFetches = 0;  // the output pass's share of `fetches`
};
MatteWork MatteWorkFor(const AlphaControls& c, int maskW, int maskH, int outW, int outH);

}  // namespace zul::alpha
