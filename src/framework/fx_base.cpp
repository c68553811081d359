/*
 * Takes an effect from its constructor to built GL programs, and releases them again. The Enable
 * and FoldAtZero calls only record settings; SetupEffect turns them into features, parameters and
 * program texts, so it must come after them. OnGLInit then builds the stages, using the features
 * to leave out optional ones, and Clean releases what the stages hold.
 */
#include "framework/fx_base.h"

#include <algorithm>

#include "framework/shader_assembly.h"
#include "plugin/frame_clock.h"
#include "zul_glsl.h"

namespace zul {

// The texts are matched to ProgramTexts by position, and all its members are plain strings, so
// this order must follow the struct: a swapped pair would still compile.
FXBase::FXBase()
    : programTexts_{glsl::mask_frag,         glsl::blur_frag,        glsl::stab_frag,
                    glsl::field_smooth_frag, glsl::motion_frag,      glsl::reveal_frag,
                    glsl::physics_frag,      glsl::signal_copy_frag, glsl::inertia_lowpass_frag,
                    glsl::echo_copy_frag,    glsl::blit_frag} {
  SetInputCounts(1, 1);
}

// Memory only: the clean hook released every GL object before.
FXBase::~FXBase() = default;

void FXBase::AdvanceClock(int64_t nowNs) { UpdateFrameClock(clock_, DemoClockEnabled(), nowNs); }

void FXBase::EnableHistory(int count, float captureInterval, float scale) {
  setup_.historyCount = std::clamp(count, 0, 4);
  MemorySettings& m = memories_.Settings();
  m.captureInterval = captureInterval;
  m.historyScale = scale;
}

void FXBase::EnableState(float scale, int iterations) {
  setup_.state = true;
  MemorySettings& m = memories_.Settings();
  m.stateScale = scale;
  m.stateIterations = iterations;
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
  setup_.pre = true;
  memories_.Settings().preSize = PreSettings{scale, pixelBudget, fixedWidth, fixedHeight};
}

void FXBase::FoldAtZero(const char* paramName) {
  // Names past the limit are dropped silently; the same name given twice takes two places.
  if (static_cast<int>(zeroParams_.size()) < MainStage::kMaxZeroParams) {
    zeroParams_.emplace_back(paramName);
  }
}

void FXBase::SetupEffect(const std::string& fragmentSource, int studio3D, int preferredMaterial,
                         int maskingPreset) {
  // Parameter step: the common parameters, display names, and what the effect switches on.
  setup_.studio3D = studio3D;
  setup_.preferredMaterial = preferredMaterial;
  setup_.maskingPreset = maskingPreset;
  const EffectSetupResult result = SetUpEffectParams(Params(), fragmentSource, setup_);
  features_ = result.features;
  params_ = result.params;
  preferredMaterial_ = result.preferredMaterial;
  MemorySettings& m = memories_.Settings();
  // These switches come from the setup result, not from `setup_`, so the memories follow what
  // setup decided.
  m.historyCount = features_.historyCount;
  m.state = features_.state;
  m.pre = features_.pre;

  // Assembly step: the effect's source into the complete program texts.
  AssembledSources sources = AssembleEffect(fragmentSource, AssemblySwitchesFor(features_));
  SetFragmentShader(std::move(sources.main));
  preSource_ = std::move(sources.pre);
  stateSource_ = std::move(sources.state);
  // Receives the effect's own source, not the assembled text, which was moved out of `sources`
  // above.
  main_.Configure(fragmentSource, ProgramHeader(), features_, Params(), params_, zeroParams_);
}

ff::Result FXBase::OnGLInit() {
  const ProgramTexts& t = programTexts_;
  output_.SetBlitText(t.blit);
  // After the first failure `ok` keeps every later build from running.
  bool ok = mask_.Build(t.mask, t.blur, t.smooth);
  if (ok && features_.motion) ok = motion_.Build(t.motion);
  if (ok) ok = memories_.Build(t.copy, ProgramHeader(), preSource_, stateSource_);
  if (ok) ok = physics_.Build(t.physics, t.signalCopy);
  // The reveal program is only started here: its failure does not reach `ok`, and StabStage::Run
  // then leaves the reveal out.
  if (ok) ok = stab_.Build(t.stab, t.reveal, features_.frameworkReveal);
  if (ok && features_.genericInertia) ok = inertia_.Build(t.inertia);
  // On failure the kit runs GL de-initialisation, whose clean hook releases what compiled.
  if (!ok) return ff::kFail;
  // Every main variant a control can reach is built ahead, a frame at a time (pipeline.cpp).
  main_.PlanAhead(Size{static_cast<int>(viewport_.width), static_cast<int>(viewport_.height)},
                  inertiaLowPassAbove_);
  return ff::kSuccess;
}

void FXBase::Clean() {
  stab_.Release();
  mask_.Release();
  motion_.Release();
  physics_.Release();
  inertia_.Release();
  memories_.Release();
  main_.Release();
  output_.Release();
  perfLog_.ReleaseGL();
  // With the size at zero and the texture names cleared, released targets cannot pass for current
  // ones, and MaskTarget and MotionTarget return null.
  fieldSize_ = Size{};
  fields_ = Fields{};
}

}  // namespace zul
