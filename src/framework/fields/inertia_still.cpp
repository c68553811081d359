/*
 * Finds the blocks of the field around which the displacement stays under the limit. StillReachFor
 * turns the tap radius into whole blocks, then Run draws two passes: the first condenses the field
 * into blocks_, the second reads those and writes flags_. Programs are compiled on first use and
 * targets remade when the block counts change.
 */
#include "framework/fields/inertia_still.h"

#include <cmath>

#include "framework/pass.h"
#include "zul_glsl.h"

namespace zul {

namespace {

constexpr double kTapRadius = 0.04;  // of the picture height, as in the wrapper's taps

int BlocksFor(double texels) {
  // For a 480 × 270 field at 16:9 the radius is 10.8 texels each way: rounded up to 11, plus 2 is
  // 13, which needs 2 blocks.
  const double t = std::ceil(texels) + 2.0;
  return static_cast<int>(std::ceil(t / kStillBlock));
}

}  // namespace

StillReach StillReachFor(Size field, float aspectYX) {
  if (field.width <= 0 || field.height <= 0 || !std::isfinite(aspectYX) || aspectYX <= 0.0f) {
    return {};
  }
  const double across = kTapRadius * aspectYX * field.width;
  const double down = kTapRadius * field.height;
  // Tested before the conversion to int, which a huge aspect could overflow. The later check is
  // still needed: 31 texels pass here, but with the 2 added they take 5 blocks.
  if (across > kStillMaxReach * kStillBlock || down > kStillMaxReach * kStillBlock) return {};
  const StillReach r{BlocksFor(across), BlocksFor(down)};
  if (r.x > kStillMaxReach || r.y > kStillMaxReach) return {};
  return r;
}

bool InertiaStill::Run(GLuint physField, Size field, float aspectYX, const kit::ScreenQuad& quad) {
  const StillReach reach = StillReachFor(field, aspectYX);
  if (!reach.Usable() || physField == 0) return false;
  if (!blocksProgram_.Exists() && !latch_) {
    const char* quadVertex = kit::kQuadVertexShader;
    if (!blocksProgram_.Compile(quadVertex, glsl::inertia_still_blocks_frag) ||
        !spreadProgram_.Compile(quadVertex, glsl::inertia_still_spread_frag)) {
      // Both go together, so that blocksProgram_ existing is enough to show that the pair is
      // complete.
      blocksProgram_.Release();
      spreadProgram_.Release();
      latch_ = true;
    }
  }
  if (!blocksProgram_.Exists()) return false;
  // Rounded up so that a partial block at the edge gets its own texel: 270 rows make 34.
  const auto bw = static_cast<uint32_t>((field.width + kStillBlock - 1) / kStillBlock);
  const auto bh = static_cast<uint32_t>((field.height + kStillBlock - 1) / kStillBlock);
  if (!blocks_.Is(bw, bh) || !flags_.Is(bw, bh)) {
    blocks_.Release();
    flags_.Release();
    if (!blocks_.Create(bw, bh, GL_RGBA16F) || !flags_.Create(bw, bh, GL_RGBA16F)) {
      blocks_.Release();
      flags_.Release();
      return false;
    }
  }
  RunPass(blocksProgram_, blocks_, {{"physTex", physField}}, quad, [](const kit::Shader&) {});
  RunPass(spreadProgram_, flags_, {{"blockTex", blocks_.texture}}, quad,
          [&](const kit::Shader& p) {
            glUniform2i(p.Uniform("reach"), reach.x, reach.y);
            p.Set("limit", kStillLimit);
          });
  // Deliberately not rounded: 270 rows span 33.75 blocks, and scaling by 34 would shift lookups
  // near the far edge into the wrong block.
  blocksPerU_ = static_cast<float>(field.width) / kStillBlock;
  blocksPerV_ = static_cast<float>(field.height) / kStillBlock;
  return true;
}

void InertiaStill::Release() {
  blocksProgram_.Release();
  spreadProgram_.Release();
  blocks_.Release();
  flags_.Release();
  latch_ = false;
}

}  // namespace zul
