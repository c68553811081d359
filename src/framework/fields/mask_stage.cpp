/*
 * Turns the input picture into a blurred, temporally smoothed mask at field size. Run draws the
 * raw mask, blurs it across into a scratch target and down back into the first, then blends that
 * with the previous frame's result held in a ping-pong pair. Block flags computed along the way
 * tell the blur, and later the studio step, where their taps would read only zeros. Build and Make
 * must both have succeeded before Run, since it checks neither programs nor targets.
 */
#include "framework/fields/mask_stage.h"

#include "diagnostics/pass_timing.h"
#include "framework/pass.h"

namespace zul {

// The && chain stops at the first program that fails, so a false result can leave later ones
// unbuilt.
bool MaskStage::Build(const char* maskText, const char* blurText, const char* smoothText) {
  blurQuiet_.Start();
  studioQuiet_.Start();
  return mask_.BuildPass(maskText) && blur_.BuildPass(blurText) && smooth_.BuildPass(smoothText);
}

bool MaskStage::Exists(Size field) const {
  const auto w = static_cast<uint32_t>(field.width);
  const auto h = static_cast<uint32_t>(field.height);
  return maskRaw_.Is(w, h) && blurScratch_.Is(w, h) && smoothedField_.Exists();
}

bool MaskStage::Make(Size field) {
  const auto w = static_cast<uint32_t>(field.width);
  const auto h = static_cast<uint32_t>(field.height);
  // A failed Create returns at once, leaving later targets with their old size and the warm-up not
  // reset.
  for (RenderTarget* t : {&maskRaw_, &blurScratch_, &smoothedField_.member[0],
                          &smoothedField_.member[1]}) {
    t->Release();
    if (!t->Create(w, h, GL_RGBA16F)) return false;
  }
  smoothWarm_.Reset();
  return true;
}

void MaskStage::Run(const FrameInfo& f, Fields& fields, const kit::ScreenQuad& quad,
                    FrameReport& report) {
  const FrameControls& c = f.controls;
  const float texelY = fields.TexelY();
  report.maskMode = c.maskMode;
  diag::PassTimingStep(diag::kStepMask);
  RunPass(mask_.Get(), maskRaw_, {{"inputTexture", fields.input, f.inputSampler}}, quad,
          [&](const kit::Shader& p) {
            p.Set("maxUV", f.maxU, f.maxV);
            p.Set("fieldTexel", kFieldTexelX, texelY);
            p.Set("maskMode", c.maskMode);
            p.Set("lumaKey", c.lumaKey);
          });

  diag::PassTimingStep(diag::kStepBlur);
  // Where no mask (r) lies within the wide kernel's 21 texels and their filter's neighbours,
  // across and then down, both passes give 0: three blocks either way.
  const QuietInput maskR{maskRaw_.texture, {1.0f, 0.0f, 0.0f, 0.0f}};
  // Must run before the blurs, because the second one overwrites maskRaw_, which the flags are
  // computed from.
  const bool quiet = blurQuiet_.Run(maskR, maskR, fields.size, QuietReach{3, 3}, kQuietZero, quad);
  const auto blurUniforms = [&](const kit::Shader& p, float dx, float dy, float passIndex) {
    p.Set("dir", dx, dy);
    p.Set("passIndex", passIndex);
    p.Set("quietOn", quiet ? 1.0f : 0.0f);
    p.Set("quietScale", blurQuiet_.BlocksPerU(), blurQuiet_.BlocksPerV());
  };
  const GLuint quietFlags = quiet ? blurQuiet_.Flags() : 0u;
  RunPass(blur_.Get(), blurScratch_, {{"src", maskRaw_.texture}, {"quietTex", quietFlags}}, quad,
          [&](const kit::Shader& p) { blurUniforms(p, kFieldTexelX, 0.0f, 0.0f); });
  // Reads the scratch target because a pass cannot safely sample the texture it draws into;
  // afterwards maskRaw_ holds the blurred mask.
  RunPass(blur_.Get(), maskRaw_, {{"src", blurScratch_.texture}, {"quietTex", quietFlags}}, quad,
          [&](const kit::Shader& p) { blurUniforms(p, 0.0f, texelY, 1.0f); });

  diag::PassTimingStep(diag::kStepSmooth);
  RunPass(smooth_.Get(), smoothedField_.Write(),
          {{"curTex", maskRaw_.texture}, {"prevTex", smoothedField_.Read().texture}}, quad,
          [&](const kit::Shader& p) {
            // amin is the least share of a change let through per frame: edgeFactor 0.72 gives
            // 0.28, so a step from 0.5 to 0.55 yields 0.514. With smoothing off, 1 copies the
            // current field.
            p.Set("amin", c.edgeSmooth > 0.001f ? 1.0f - f.edgeFactor : 1.0f);
            p.Set("warm", smoothWarm_.Warm());
          });
  // Flip and Step follow the draw: Newest then names the target just written, and the first frame
  // after Make is still drawn cold, without blending in undefined history.
  smoothedField_.Flip();
  smoothWarm_.Step();
  fields.mask = smoothedField_.Newest().texture;

  // Where no channel of the field lies within reach of the studio step's taps, they all read 0.
  if (c.studio3D > 0.001f) {
    // Takes the smoothed mask, not maskRaw_, because smoothing can keep a trace of earlier frames
    // where the current mask is already 0.
    const QuietInput all{fields.mask, {1.0f, 1.0f, 1.0f, 1.0f}};
    report.studioQuietRan =
        studioQuiet_.Run(all, all, fields.size, StudioTapReach(fields.size), kQuietZero, quad);
    if (report.studioQuietRan) {
      fields.studioQuiet = studioQuiet_.Flags();
      fields.studioBlocksPerU = studioQuiet_.BlocksPerU();
      fields.studioBlocksPerV = studioQuiet_.BlocksPerV();
    }
  }
  SetViewport(f.host);
}

void MaskStage::Release() {
  mask_.Release();
  blur_.Release();
  smooth_.Release();
  maskRaw_.Release();
  blurScratch_.Release();
  smoothedField_.Release();
  blurQuiet_.Release();
  studioQuiet_.Release();
}

}  // namespace zul
