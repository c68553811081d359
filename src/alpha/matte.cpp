/*
 * Turns the network's raw mask into what the output pass samples. Run checks its inputs, makes the
 * targets, then chains the passes: the mask is blended with the smoothed history, grown or shrunk
 * if asked, and fitted to the picture by the guided filter if asked. grown_ and guideReady_ carry
 * the results to Mask and Guide, and historyWarm_ says whether the previous mask may be used.
 * Build must have succeeded before Run.
 */
#include "alpha/matte.h"

#include <cmath>

#include "framework/pass.h"
#include "kit/scoped.h"
#include "zul_glsl.h"

namespace zul::alpha {

namespace {

// Makes `t` at w × h (again when its size differs); false when it cannot be made.
bool Ensure(RenderTarget& t, int w, int h) {
  const auto uw = static_cast<uint32_t>(w);
  const auto uh = static_cast<uint32_t>(h);
  if (t.Is(uw, uh)) return true;
  t.Release();
  // Half floats, since the guided filter's coefficients can be negative or above 1, which a
  // normalised format would clip.
  return t.Create(uw, uh, GL_RGBA16F);
}

bool SameRegion(const Region& a, const Region& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

void SetVec4(const kit::Shader& p, const char* name, const Region& r) {
  glUniform4f(p.Uniform(name), r.x0, r.y0, r.x1, r.y1);
}

}  // namespace

bool MattePasses::Build() {
  return temporal_.BuildPass(glsl::alpha_temporal_frag) && grow_.BuildPass(glsl::alpha_grow_frag) &&
         guidePrep_.BuildPass(glsl::alpha_guide_prep_frag) &&
         box_.BuildPass(glsl::alpha_box_frag) && guideCoef_.BuildPass(glsl::alpha_guide_coef_frag);
}

bool MattePasses::MakeTargets(const MatteFrame& frame, const GuideSize& guide) {
  const int w = frame.maskWidth;
  const int h = frame.maskHeight;
  // Tested before Ensure remakes the target: afterwards the size would match and fresh, unfilled
  // texels would pass for history.
  if (!history_.member[0].Is(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {
    historyWarm_ = false;
  }
  if (!Ensure(history_.member[0], w, h) || !Ensure(history_.member[1], w, h)) return false;
  if (frame.controls.grow != 0.0f && (!Ensure(growAcross_, w, h) || !Ensure(growDone_, w, h))) {
    return false;
  }
  if (frame.controls.refine > 0.0f && (!Ensure(guideA_, guide.width, guide.height) ||
                                       !Ensure(guideB_, guide.width, guide.height))) {
    return false;
  }
  return true;
}

bool MattePasses::Run(const MatteFrame& frame, const kit::ScreenQuad& quad) {
  // Cleared first, so that after an early return Mask and Guide give 0 rather than last frame's
  // textures.
  grown_ = nullptr;
  guideReady_ = false;
  if (!temporal_.Ready() || !grow_.Ready() || !guidePrep_.Ready() || !box_.Ready() ||
      !guideCoef_.Ready() || frame.mask == 0 || frame.input == 0 || frame.maskWidth < 1 ||
      frame.maskHeight < 1) {
    return false;
  }
  const GuideSize guide = GuideSizeFor(frame.outputWidth, frame.outputHeight);
  if (!MakeTargets(frame, guide)) return false;
  // Another region puts a different part of the picture in the same texel, so the old mask cannot
  // be blended in. The comparison is exact: while zoom or centre moves, each frame goes
  // unsmoothed.
  if (frame.model != lastModel_ || !SameRegion(frame.controls.region, lastRegion_)) {
    historyWarm_ = false;
  }
  lastModel_ = frame.model;
  lastRegion_ = frame.controls.region;

  kit::ScopedViewport viewport;
  RunTemporal(frame, quad);
  grown_ = &history_.Newest();
  if (frame.controls.grow != 0.0f) RunGrow(frame, quad);
  if (frame.controls.refine > 0.0f) RunGuide(frame, guide, quad);
  return true;
}

void MattePasses::RunTemporal(const MatteFrame& frame, const kit::ScreenQuad& quad) {
  const float warm = historyWarm_ ? 1.0f : 0.0f;
  RunPass(temporal_.Get(), history_.Write(),
          {{"current", frame.mask}, {"previous", history_.Read().texture}}, quad,
          [&](const kit::Shader& p) {
            p.Set("smoothAmount", frame.controls.smooth);
            p.Set("warm", warm);
          });
  // After the flip the target just written is Newest, for the passes that follow, and the next
  // frame's Read. A pass cannot sample the texture it draws into, hence the pair.
  history_.Flip();
  historyWarm_ = true;
}

void MattePasses::RunGrow(const MatteFrame& frame, const kit::ScreenQuad& quad) {
  const AlphaControls& c = frame.controls;
  const GrowReach reach = GrowReachFor(c.grow, c.zoom, frame.maskWidth, frame.maskHeight,
                                       frame.outputWidth, frame.outputHeight);
  const float growing = c.grow > 0.0f ? 1.0f : 0.0f;
  const float tx = 1.0f / static_cast<float>(frame.maskWidth);
  const float ty = 1.0f / static_cast<float>(frame.maskHeight);
  // Working across and then up makes the cost follow the sum of the two reaches, not their
  // product. A reach of 2.88 takes two whole texels each side and blends in the third by 0.88. The
  // history is only read, so growth does not build up over frames.
  RunPass(grow_.Get(), growAcross_, {{"mask", history_.Newest().texture}}, quad,
          [&](const kit::Shader& p) {
            p.Set("texelStep", tx, 0.0f);
            p.Set("reach", reach.x);
            p.Set("growing", growing);
          });
  RunPass(grow_.Get(), growDone_, {{"mask", growAcross_.texture}}, quad, [&](const kit::Shader& p) {
    p.Set("texelStep", 0.0f, ty);
    p.Set("reach", reach.y);
    p.Set("growing", growing);
  });
  grown_ = &growDone_;
}

void MattePasses::RunGuide(const MatteFrame& frame, const GuideSize& guide,
                           const kit::ScreenQuad& quad) {
  const float tx = 1.0f / static_cast<float>(guide.width);
  const float ty = 1.0f / static_cast<float>(guide.height);
  // (I, p, I², I·p) into A; across into B; up and the coefficients into A; their means across
  // into B and up into A, which the output pass reads.
  RunPass(guidePrep_.Get(), guideA_,
          {{"inputTexture", frame.input, frame.inputSampler}, {"mask", grown_->texture}}, quad,
          [&](const kit::Shader& p) {
            p.Set("maxUV", frame.maxU, frame.maxV);
            p.Set("guideTexel", tx, ty);
            SetVec4(p, "region", frame.controls.region);
          });
  const auto box = [&](const Program& program, const RenderTarget& from, const RenderTarget& to,
                       float sx, float sy) {
    RunPass(program.Get(), to, {{"source", from.texture}}, quad, [&](const kit::Shader& p) {
      p.Set("texelStep", sx, sy);
      p.SetInt("radius", kGuideRadius);
      p.Set("epsilon", kGuideEpsilon);
    });
  };
  box(box_, guideA_, guideB_, tx, 0.0f);
  // The second direction and the fit share one pass: a is the covariance over the variance plus
  // epsilon, b the mean mask less a times the mean brightness. In a flat area variance and
  // covariance are 0, so a is 0 and b the plain mean; epsilon keeps that division finite.
  box(guideCoef_, guideB_, guideA_, 0.0f, ty);
  box(box_, guideA_, guideB_, tx, 0.0f);
  box(box_, guideB_, guideA_, 0.0f, ty);
  guideReady_ = true;
}

void MattePasses::Release() {
  temporal_.Release();
  grow_.Release();
  guidePrep_.Release();
  box_.Release();
  guideCoef_.Release();
  history_.Release();
  growAcross_.Release();
  growDone_.Release();
  guideA_.Release();
  guideB_.Release();
  // Otherwise grown_ would still point at a released target, and Mask would read from it.
  grown_ = nullptr;
  guideReady_ = false;
  historyWarm_ = false;
  lastModel_ = -1;
}

}  // namespace zul::alpha
