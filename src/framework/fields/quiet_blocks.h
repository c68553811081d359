// Quiet blocks: per block of 8 × 8 field texels, whether every value a pass could read from
// anywhere in the block, within a reach of some blocks, stays under a limit. Passes whose
// per-pixel work adds nothing where their inputs are that small (the nine inertia taps where the
// displacement is too short to lag the picture, the physics flow window where the signal is
// zero) read the block's flag and skip that work. Two small passes: the largest value per
// block, then per block whether every block within the reach stays under the limit (1: quiet).
#pragma once

#include "framework/frame_math.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"

namespace zul {

constexpr int kQuietBlock = 8;     // field texels per block side
constexpr int kQuietMaxReach = 4;  // blocks either way; farther reaches are not worth it

// Blocks either way a pass reads from a pixel's own block.
struct QuietReach {
  int x = 0;
  int y = 0;
  bool Usable() const { return x > 0 && y > 0 && x <= kQuietMaxReach && y <= kQuietMaxReach; }
};

// The nine inertia taps: the disc's radius (0.04 of the picture height; across, times
// height / width) in field texels, plus the filter's second texel and one for rounding. Not
// usable beyond kQuietMaxReach or for a size or aspect that is not a positive number.
QuietReach InertiaTapReach(Size field, float aspectYX);
// The studio 3D step's mask-field taps (prelude.glsl, make3DPM): the relief gradients two
// texels either way, the edge tube 1.5, the drop shadows up to (-0.02, 0.032) of uv away, in
// field texels, plus the filter's second texel and one for rounding. Not usable beyond
// kQuietMaxReach (a tall portrait field) or for a size that is not positive.
QuietReach StudioTapReach(Size field);
// Where the inertia taps may be skipped: every displacement component under 0.001 (uv), so the
// taps' mean is shorter than the 0.0015 below which the wrapper lags nothing.
constexpr float kInertiaStillLimit = 0.001f;
// A limit under which only zero stays (below the smallest half-float above 0).
constexpr float kQuietZero = 1e-30f;

// A field and the channels of it that count (1) or not (0).
struct QuietInput {
  GLuint texture = 0;
  float channels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class QuietBlocks {
 public:
  // Both passes over `a` and `b` (field-sized); false, with nothing to read, when the reach is
  // not usable, an input is missing, or a program or target could not be made.
  bool Run(const QuietInput& a, const QuietInput& b, Size field, QuietReach reach, float limit,
           const kit::ScreenQuad& quad);
  // Starts building both programs ahead of the first Run.
  void Start();
  GLuint Flags() const { return flags_.texture; }
  // Blocks per uv unit each way, for the reading pass's lookup.
  float BlocksPerU() const { return blocksPerU_; }
  float BlocksPerV() const { return blocksPerV_; }
  // GL context current; a failed program may be tried again after it.
  void Release();

 private:
  Program blocksProgram_, spreadProgram_;
  RenderTarget blocks_, flags_;
  float blocksPerU_ = 0.0f;
  float blocksPerV_ = 0.0f;
};

}  // namespace zul
