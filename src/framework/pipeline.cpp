// FXBase's frame: the stages in their fixed order (docs/architecture.md lists them). Each stage
// leaves the host viewport set.
#include <algorithm>

#include "diagnostics/pass_timing.h"
#include "framework/fx_base.h"
#include "framework/pass.h"

namespace zul {

bool FXBase::EnsureFields(Size field) {
  const bool exist = mask_.Exists(field) && (!features_.motion || motion_.Exists()) &&
                     physics_.Exists() && (!features_.genericInertia || inertia_.Exists());
  if (fieldSize_ == field && exist) return true;
  if (!mask_.Make(field)) return false;
  fieldSize_ = field;
  if (features_.motion && !motion_.Make(field)) return false;
  if (!physics_.Make(field)) return false;
  if (features_.genericInertia && !inertia_.Make(field)) return false;
  lastPhysicsTime_ = -1.0;  // the next frame step is 1/60
  return true;
}

bool FXBase::ReadInput(const ff::ProcessOpenGL& frame, FrameInfo& f, GLuint* handle) const {
  if (frame.numInputTextures < 1 || frame.inputTextures == nullptr ||
      frame.inputTextures[0] == nullptr) {
    return false;
  }
  const ff::TextureRecord input = *frame.inputTextures[0];
  if (input.Handle == 0 || !InputMaxUV(input.Width, input.Height, input.HardwareWidth,
                                       input.HardwareHeight, &f.maxU, &f.maxV)) {
    return false;
  }
  f.inputSampler = InputSamplerId();
  f.hwWidth = input.HardwareWidth;
  f.hwHeight = input.HardwareHeight;
  *handle = input.Handle;
  return true;
}

ff::Result FXBase::Render(const ff::ProcessOpenGL& frame) {
  // The input: the part of its texture that holds the picture.
  FrameInfo f;
  GLuint input = 0;
  if (!ReadInput(frame, f, &input)) return ff::kFail;

  // The fields' targets at 480 × field height.
  const Size field{kFieldWidth, FieldHeightFor(viewport_.width, viewport_.height)};
  if (!EnsureFields(field)) return ff::kFail;

  // What the whole frame works with.
  glGetIntegerv(GL_VIEWPORT, f.host);
  perfLog_.FrameStart();
  f.controls = ReadControls(Params(), params_, features_);
  f.renderScale = RenderScaleFor(f.controls.renderScale, f.host[2], f.host[3]);
  f.scaled = RenderScaledSize(f.host[2], f.host[3], f.renderScale);
  f.largeOutputInertia = features_.genericInertia &&
                         static_cast<int64_t>(f.scaled.width) * f.scaled.height > inertiaLowPassAbove_;
  f.frameStep = frameStep_;  // the previous frame's, until the physics
  f.edgeFactor = EdgeSmoothingFactor(f.controls.edgeSmooth, frameStep_);
  f.hostTime = HostTime();
  f.hostTimeKnown = HostTimeKnown();
  report_ = FrameReport{};
  report_.fieldSize = field;
  report_.renderScale = f.renderScale;
  fields_ = Fields{};
  fields_.size = field;
  fields_.input = input;

  RunPictureFields(f);
  // This frame's step, for the physics and everything after it. Until the host's time is known
  // every frame is a first frame.
  frameStep_ = FrameStepFor(f.hostTime, f.hostTimeKnown ? lastPhysicsTime_ : -1.0);
  lastPhysicsTime_ = f.hostTimeKnown ? f.hostTime : -1.0;
  f.frameStep = frameStep_;
  report_.frameStep = frameStep_;
  RunBodyFields(f);
  RunMemories(f);
  const bool stepped = RunMain(f);
  RunOutput(f, stepped);

  diag::PassTimingCollect();
  perfLog_.FrameEnd(f.host[2], f.host[3], f.renderScale);
  return ff::kSuccess;
}

void FXBase::RunPictureFields(const FrameInfo& f) {
  diag::PassTimingBegin(diag::kPassStab);
  fields_.input = stab_.Run(f, fields_.input, quad_, report_);
  if (features_.frameworkReveal) fields_.reveal = stab_.NewestReveal();

  diag::PassTimingBegin(diag::kPassFields);
  mask_.Run(f, fields_, quad_, report_);
  if (features_.motion) motion_.Run(f, fields_, quad_);
}

void FXBase::RunBodyFields(const FrameInfo& f) {
  physics_.Run(f, fields_, quad_, report_);
  if (features_.genericInertia) inertia_.Run(f, fields_, quad_, report_);
  diag::PassTimingStep(diag::kStepAfterFields);
  OnAfterFields(fields_);
}

void FXBase::RunMemories(const FrameInfo& f) {
  // The memories count bars as they stood before this frame's update in the main pass.
  const MemoryFrame memory{&f, &fields_, bars_.barsCompleted + BarPhase(), KitUniforms()};
  // Until the host's time is known it stands at 0, as for a host that sends none; the memories
  // start afresh on the frame it becomes known.
  if (f.hostTimeKnown && !hostTimeWasKnown_) memories_.RestartClocks();
  hostTimeWasKnown_ = f.hostTimeKnown;
  diag::PassTimingBegin(diag::kPassHist);
  if (features_.historyCount > 0) memories_.CaptureEcho(memory, quad_, report_);
  diag::PassTimingBegin(diag::kPassPre);
  if (features_.pre) memories_.RunPre(memory, quad_, report_);
  diag::PassTimingBegin(diag::kPassState);
  if (features_.state) memories_.RunState(memory, quad_, report_);
}

bool FXBase::RunMain(const FrameInfo& f) {
  diag::PassTimingBegin(diag::kPassMain);
  const RenderTarget* target = output_.ChooseMainTarget(f, preferredMaterial_, report_);
  // The bar count moves on just before the main pass reads it.
  bars_.Update(BarPhase());
  report_.beatClock = bars_.barsCompleted + BarPhase();
  PassScope pass(target);
  pass.ClearTarget();
  mainAspect_ = target != nullptr ? static_cast<float>(target->width) /
                                        static_cast<float>(target->height)
                                  : static_cast<float>(std::max(1u, viewport_.width)) /
                                        static_cast<float>(std::max(1u, viewport_.height));
  main_.Draw(pass, f, fields_, target, report_.beatClock, memories_, mainShader_, KitUniforms(),
             [this](const kit::Shader& program) { OnEffectUniforms(program); }, quad_, report_);
  OnAfterDraw();
  // One step a frame towards having every program a control can reach ready before it does:
  // a main variant that is built draws once, or one starts building (main_stage.h); then the
  // output's programs the same way (RunOutput).
  return main_.WarmOne(pass, f, fields_, target, report_.beatClock, memories_, quad_) ||
         main_.StartNext();
}

void FXBase::RunOutput(const FrameInfo& f, bool stepped) {
  diag::PassTimingBegin(diag::kPassBlit);
  output_.Blit(f, quad_);
  diag::PassTimingBegin(diag::kPassDebris);
  output_.Debris(f, fields_, preferredMaterial_, quad_);
  if (!stepped && !output_.StartNext()) output_.WarmNext(f, fields_, quad_);
  report_.aheadDone = main_.AheadDone() && output_.AheadDone();
}

}  // namespace zul
