#include "framework/fields/stab_stage.h"

#include <algorithm>

#include "diagnostics/pass_timing.h"
#include "framework/pass.h"
#include "framework/shader_assembly.h"

namespace zul {

namespace {

// Half floats, not 8 bits: in 8 bits a fading trail stops decaying once one step rounds back to
// the same value, and a once-moving area stays revealed for ever.
constexpr GLenum kRevealFormat = GL_RGBA16F;

}  // namespace

bool StabStage::Build(const char* stabText, const char* revealText, bool reveal) {
  revealText_ = revealText;
  if (reveal) reveal_.StartPass(revealText);
  return stab_.BuildPass(stabText) &&
         stabFetch_.Build(kit::kQuadVertexShader,
                          WithLineAfterVersion(stabText, "#define FX_STAB_FETCH 1"));
}

GLuint StabStage::Run(const FrameInfo& f, GLuint input, const kit::ScreenQuad& quad,
                      FrameReport& report) {
  const FrameControls& c = f.controls;
  const bool scopeOn = c.scope >= 0.5f;
  if (!((scopeOn && c.edgeSmooth > 0.001f) || c.revealRequest)) {
    stabActive_ = false;
    revealActive_ = false;
    return input;
  }
  if (!stabActive_) {
    stabWarm_.Reset();
    revealWarm_.Reset();
  }
  stabActive_ = true;
  if (c.revealRequest && !revealActive_) revealWarm_.Reset();
  revealActive_ = c.revealRequest;
  const kit::ScopedViewport hostViewport;
  Size want{static_cast<int>(std::max(1u, f.hwWidth)), static_cast<int>(std::max(1u, f.hwHeight))};
  if (f.renderScale < 0.999f) {
    want.width = std::min(want.width, f.scaled.width);
    want.height = std::min(want.height, f.scaled.height);
  }
  const auto w = static_cast<uint32_t>(want.width);
  const auto h = static_cast<uint32_t>(want.height);
  if (!(stabSize_ == want) || !stabInput_.member[0].Exists()) {
    stabInput_.Release();
    revealField_.Release();
    const bool made =
        stabInput_.member[0].Create(w, h, GL_RGBA8) && stabInput_.member[1].Create(w, h, GL_RGBA8);
    stabSize_ = want;
    stabWarm_.Reset();
    revealWarm_.Reset();
    if (!made) {
      stabInput_.Release();  // a half-made pair must not pass for a made one next frame
      return input;
    }
  }

  bool runReveal = false;
  if (c.revealRequest && reveal_.BuildPass(revealText_)) {
    if (!revealField_.member[0].Exists()) {
      revealField_.Release();
      if (revealField_.member[0].Create(w, h, kRevealFormat) &&
          revealField_.member[1].Create(w, h, kRevealFormat)) {
        // Cleared: the cold passes fade the trail they find, and a new texture may hold
        // whatever memory the driver recycled (an old trail, another picture).
        revealField_.member[0].Clear();
        revealField_.member[1].Clear();
        revealWarm_.Reset();
      } else {
        revealField_.Release();
      }
    }
    runReveal = revealField_.Exists();
  }

  report.stabRan = true;
  report.stabWarm = stabWarm_.Warm();
  report.stabSize = want;
  const float edgeFactor = f.edgeFactor;
  diag::PassTimingStep(diag::kStepStab);
  // As large as its input, the pass reads on texel centres: it may fetch instead of filter.
  const bool texelForTexel = w == f.hwWidth && h == f.hwHeight;
  RunPass((texelForTexel ? stabFetch_ : stab_).Get(), stabInput_.Write(),
          {{"inputTexture", input, f.inputSampler}, {"prevTex", stabInput_.Read().texture}}, quad,
          [&](const kit::Shader& p) {
            p.Set("amin", 1.0f - edgeFactor);
            p.Set("warm", stabWarm_.Warm());
          });
  stabInput_.Flip();
  stabWarm_.Step();
  input = stabInput_.Newest().texture;

  if (runReveal) {
    const float sens = f.controls.motionSens;
    const float decay = DecayFactor(f.controls.motionDecay, f.frameStep);
    // Warm only once the stabilised input is warm too (its counter was lowered just above).
    const float warm = (revealWarm_.counter < 1 && stabWarm_.counter < 1) ? 1.0f : 0.0f;
    diag::PassTimingStep(diag::kStepReveal);
    RunPass(reveal_.Get(), revealField_.Write(),
            {{"curTex", stabInput_.Newest().texture},
             {"prevTex", stabInput_.member[stabInput_.index ^ 1].texture},
             {"histTex", revealField_.Read().texture}},
            quad, [&](const kit::Shader& p) {
              p.Set("texel", 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
              p.Set("thr", 0.14f - sens * 0.11f);
              p.Set("decay", decay);
              p.Set("warm", warm);
            });
    revealField_.Flip();
    revealWarm_.Step();
    report.revealRan = true;
  }
  return input;
}

void StabStage::Release() {
  stab_.Release();
  stabFetch_.Release();
  reveal_.Release();
  stabInput_.Release();
  revealField_.Release();
  stabSize_ = Size{};
  stabActive_ = false;
  revealActive_ = false;
}

}  // namespace zul
