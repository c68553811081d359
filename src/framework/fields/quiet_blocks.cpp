/*
 * Works out how many blocks a pass's taps can cross, then draws a small flag texture telling that
 * pass where its inputs stay under a limit. An unusable reach comes back as zeros, which Run
 * refuses, so callers can hand the result straight on and do the full work when Run returns false.
 * Targets are kept between calls and remade only when the block count changes.
 */
#include "framework/fields/quiet_blocks.h"

#include <algorithm>
#include <cmath>

#include "framework/pass.h"
#include "zul_glsl.h"

namespace zul {

namespace {

constexpr double kTapRadius = 0.04;  // of the picture height, as in the wrapper's taps

// Rounds up twice, so a partly reached block counts whole: 19.2 texels give 20 + 2 = 22, and 22 /
// 8 gives 3 blocks.
int BlocksFor(double texels) {
  const double t = std::ceil(texels) + 2.0;
  return static_cast<int>(std::ceil(t / kQuietBlock));
}

}  // namespace

QuietReach InertiaTapReach(Size field, float aspectYX) {
  // NaN passes a <= 0 test as false, so it needs the isfinite check.
  if (field.width <= 0 || field.height <= 0 || !std::isfinite(aspectYX) || aspectYX <= 0.0f) {
    return {};
  }
  const double across = kTapRadius * aspectYX * field.width;
  const double down = kTapRadius * field.height;
  // Keeps huge values from the int conversion in BlocksFor. 31 texels pass this test of 32 but
  // come to 33 with the margin, 5 blocks, which Usable then turns down.
  if (across > kQuietMaxReach * kQuietBlock || down > kQuietMaxReach * kQuietBlock) return {};
  const QuietReach r{BlocksFor(across), BlocksFor(down)};
  return r.Usable() ? r : QuietReach{};
}

QuietReach StudioTapReach(Size field) {
  if (field.width <= 0 || field.height <= 0) return {};
  constexpr double kShadowAcross = 0.02, kShadowDown = 0.032, kGradientTexels = 2.0;
  // On small fields the gradient outreaches the shadow: 0.02 of 80 texels is 1.6, so 2 is used.
  const double across = std::max(kGradientTexels, kShadowAcross * field.width);
  const double down = std::max(kGradientTexels, kShadowDown * field.height);
  if (across > kQuietMaxReach * kQuietBlock || down > kQuietMaxReach * kQuietBlock) return {};
  const QuietReach r{BlocksFor(across), BlocksFor(down)};
  return r.Usable() ? r : QuietReach{};
}

bool QuietBlocks::Run(const QuietInput& a, const QuietInput& b, Size field, QuietReach reach,
                      float limit, const kit::ScreenQuad& quad) {
  if (!reach.Usable() || a.texture == 0 || b.texture == 0 || field.width <= 0 ||
      field.height <= 0) {
    return false;
  }
  // A failure of either is kept: no second try until Release.
  if (!blocksProgram_.BuildPass(glsl::quiet_blocks_frag) ||
      !spreadProgram_.BuildPass(glsl::quiet_spread_frag)) {
    return false;
  }
  // Rounded up so the cut-off blocks at the edge get a flag too: 270 texels make 34 rows.
  const auto bw = static_cast<uint32_t>((field.width + kQuietBlock - 1) / kQuietBlock);
  const auto bh = static_cast<uint32_t>((field.height + kQuietBlock - 1) / kQuietBlock);
  if (!blocks_.Is(bw, bh) || !flags_.Is(bw, bh)) {
    blocks_.Release();
    flags_.Release();
    if (!blocks_.Create(bw, bh, GL_RGBA16F) || !flags_.Create(bw, bh, GL_RGBA16F)) {
      blocks_.Release();
      flags_.Release();
      return false;
    }
  }
  RunPass(blocksProgram_.Get(), blocks_, {{"srcA", a.texture}, {"srcB", b.texture}}, quad,
          [&](const kit::Shader& p) {
            glUniform4fv(p.Uniform("maskA"), 1, a.channels);
            glUniform4fv(p.Uniform("maskB"), 1, b.channels);
          });
  RunPass(spreadProgram_.Get(), flags_, {{"blockTex", blocks_.texture}}, quad,
          [&](const kit::Shader& p) {
            glUniform2i(p.Uniform("reach"), reach.x, reach.y);
            p.Set("limit", limit);
          });
  // The exact quotient, not the rounded count: 270 / 8 = 33.75. Scaling by 34 would shift lookups
  // towards the next block near the far edge.
  blocksPerU_ = static_cast<float>(field.width) / kQuietBlock;
  blocksPerV_ = static_cast<float>(field.height) / kQuietBlock;
  return true;
}

void QuietBlocks::Start() {
  blocksProgram_.StartPass(glsl::quiet_blocks_frag);
  spreadProgram_.StartPass(glsl::quiet_spread_frag);
}

void QuietBlocks::Release() {
  blocksProgram_.Release();
  spreadProgram_.Release();
  blocks_.Release();
  flags_.Release();
}

}  // namespace zul
