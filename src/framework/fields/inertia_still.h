// Still areas of the inertia: where nothing within reach of a pixel's nine inertia taps moves
// by 0.001 (uv) or more, the taps' mean is shorter than the 0.0015 below which the wrapper lags
// nothing, so the main pass may skip them. Two small passes over the spring displacement after
// the physics: the largest component per block of 8 × 8 field texels, then per block whether
// every block within the taps' reach stays under the limit (1: still).
#pragma once

#include "framework/frame_math.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"
#include "kit/shader.h"

namespace zul {

constexpr int kStillBlock = 8;            // field texels per block side
constexpr float kStillLimit = 0.001f;     // largest still displacement component, uv
constexpr int kStillMaxReach = 4;         // blocks either way; farther reaches are not worth it

// Blocks either way that the taps of a pixel can read from its own block: the disc's radius
// (0.04 of the picture height; across, times height / width) in field texels, plus the filter's
// second texel and one for rounding. Both 0 when the reach is beyond kStillMaxReach or not a
// number: the main pass then takes every tap.
struct StillReach {
  int x = 0;
  int y = 0;
  bool Usable() const { return x > 0 && y > 0; }
};
StillReach StillReachFor(Size field, float aspectYX);

class InertiaStill {
 public:
  // Runs both passes over `physField` (RGBA16F, displacement in ba) of size `field`; false
  // (and nothing to read) when the reach is not usable or a program or target could not be made.
  bool Run(GLuint physField, Size field, float aspectYX, const kit::ScreenQuad& quad);
  GLuint Flags() const { return flags_.texture; }
  // Blocks per uv unit each way, for the main pass's lookup.
  float BlocksPerU() const { return blocksPerU_; }
  float BlocksPerV() const { return blocksPerV_; }
  // GL context current; also clears the compile latch.
  void Release();

 private:
  kit::Shader blocksProgram_, spreadProgram_;
  bool latch_ = false;  // a program failed: no second try until the next GL initialisation
  RenderTarget blocks_, flags_;
  float blocksPerU_ = 0.0f;
  float blocksPerV_ = 0.0f;
};

}  // namespace zul
