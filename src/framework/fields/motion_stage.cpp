/*
 * Keeps a motion history on the GPU in two targets that swap roles: each run draws from the
 * current input and the previous result, then publishes the new texture in the shared fields. Make
 * has to succeed before the first run, and again whenever the field size changes.
 */
#include "framework/fields/motion_stage.h"

#include "diagnostics/pass_timing.h"
#include "framework/pass.h"

namespace zul {

bool MotionStage::Make(Size field) {
  for (RenderTarget& t : motionField_.member) {
    t.Release();
    if (!t.Create(static_cast<uint32_t>(field.width), static_cast<uint32_t>(field.height),
                  GL_RGBA16F)) {
      // An early exit skips the clears and the warm-up reset below.
      return false;
    }
  }
  motionField_.member[0].Clear();
  motionField_.member[1].Clear();
  motionWarm_.Reset();
  return true;
}

void MotionStage::Run(const FrameInfo& f, Fields& fields, const kit::ScreenQuad& quad) {
  const float sens = f.controls.motionSens;
  // The frame step of the previous frame: this frame's is worked out after the motion.
  const float decay = DecayFactor(f.controls.motionDecay, f.frameStep);
  diag::PassTimingStep(diag::kStepMotion);
  RunPass(
      motion_.Get(), motionField_.Write(),
      {{"inputTexture", fields.input, f.inputSampler}, {"prevTex", motionField_.Read().texture}},
      quad, [&](const kit::Shader& p) {
        p.Set("maxUV", f.maxU, f.maxV);
        p.Set("fieldTexel", kFieldTexelX, fields.TexelY());
        p.Set("sens", sens);
        p.Set("decay", decay);
        // Read before the Step below, so the first run after Make sees the freshly reset state.
        p.Set("warm", motionWarm_.Warm());
      });
  // Has to follow the pass and precede Newest, so that the published texture is the one just
  // drawn; the next run reads it as prevTex.
  motionField_.Flip();
  motionWarm_.Step();
  fields.motion = motionField_.Newest().texture;
  SetViewport(f.host);
}

void MotionStage::Release() {
  motion_.Release();
  motionField_.Release();
}

}  // namespace zul
