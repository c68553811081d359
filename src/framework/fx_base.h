// FXBase: the base class of every effect. It adds to the kit's effect the common parameters, the
// assembly of the effect's GLSL into programs, and the frame: an ordered list of stages, each
// owning its programs, targets, warm-up and failure state. The stages, their order, files,
// shaders and tests: docs/architecture.md.
//
// An effect derives from FXBase (or BlobFX), adds its own parameters in its constructor and ends
// the constructor with SetupEffect(source, studio3D, preferredMaterial, maskingPreset).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics/perf_log.h"
#include "framework/effect_setup.h"
#include "framework/fields/inertia_stage.h"
#include "framework/fields/mask_stage.h"
#include "framework/fields/motion_stage.h"
#include "framework/fields/physics_stage.h"
#include "framework/fields/stab_stage.h"
#include "framework/frame_context.h"
#include "framework/main_stage.h"
#include "framework/memories.h"
#include "framework/output_stage.h"
#include "kit/plugin.h"

namespace zul {

class FXBase : public kit::Effect {
 public:
  FXBase();
  ~FXBase() override;

  // Current value of the first parameter of exactly this name (an option's index), or the
  // fallback when the instance has no such parameter.
  float ParamByName(const char* name, float fallback) const { return ParamValueOr(name, fallback); }

  using FrameReport = zul::FrameReport;
  // What the last frame decided, and the newest fields it left, for tests and tools.
  const FrameReport& LastFrame() const { return report_; }
  const Fields& LastFields() const { return fields_; }

  // Setup results.
  const EffectFeatures& Features() const { return features_; }
  int PreferredMaterial() const { return preferredMaterial_; }
  const std::string& PreSource() const { return preSource_; }
  const std::string& StateSource() const { return stateSource_; }
  const DebrisLayer& Debris() const { return output_.Debris(); }

  // Off: every frame draws the complete main program instead of the variant for its switches
  // (main_stage.h), for comparing the two.
  void UseMainVariants(bool on) { main_.UseVariants(on); }

  // Outputs of more render-scaled pixels than this sample the low-passed inertia field (one tap
  // per pixel) instead of averaging nine taps per pixel. For tests and tools: the product keeps
  // kInertiaLowPassAbove.
  static constexpr int64_t kInertiaLowPassAbove = 4000000;
  void SetInertiaLowPassAbove(int64_t pixels) { inertiaLowPassAbove_ = pixels; }

 protected:
  // Effect construction protocol: switches first, then the effect's parameters, then setup.
  void EnableMotion() { setup_.motionSwitch = true; }
  void EnableHistory(int count, float captureInterval = 0.1f, float scale = 0.5f);
  void EnableState(float scale = 1.0f, int iterations = 1);
  void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0,
                 int fixedHeight = 0);
  void SetupEffect(const std::string& fragmentSource, int studio3D, int preferredMaterial,
                   int maskingPreset);
  // Names an effect parameter whose value 0 the main variants fold in as the constant 0.0
  // while the parameter is exactly 0 (at most MainStage::kMaxZeroParams; further names are
  // ignored). Before SetupEffect.
  void FoldAtZero(const char* paramName);

  // Kit hooks.
  ff::Result OnGLInit() override;
  void AdvanceClock(int64_t nowNs) override;
  ff::Result Render(const ff::ProcessOpenGL& frame) override;
  void Clean() override;
  void ForgetGL() override { output_.ForgetShared(); }

  // FXBase's own hooks; empty by default.
  // With the main program in use, its uniforms set, right before the main draw.
  virtual void OnEffectUniforms(const kit::Shader& /*mainProgram*/) {}
  // Right after the main draw.
  virtual void OnAfterDraw() {}
  // Once per frame after the field stages, with the host viewport set and no program in use.
  virtual void OnAfterFields(const Fields& /*fields*/) {}
  // The targets behind this frame's `Fields::mask` and `Fields::motion` (null when the field
  // does not exist), for a hook that reads a field back.
  const RenderTarget* MaskTarget() const { return fields_.mask != 0 ? &mask_.Newest() : nullptr; }
  const RenderTarget* MotionTarget() const {
    return fields_.motion != 0 ? &motion_.Newest() : nullptr;
  }

  // The `resolution` the main program draws with this frame: width over height.
  float MainAspect() const { return mainAspect_; }

  // The debris layer, for a test effect that hands it other program texts.
  DebrisLayer& MutableDebris() { return output_.Debris(); }

  // Fragment texts of the framework programs. Fixed in the product; a test effect may replace
  // one to see how the instance copes with a driver that rejects it.
  struct ProgramTexts {
    const char* mask;
    const char* blur;
    const char* stab;
    const char* smooth;
    const char* motion;
    const char* reveal;
    const char* physics;
    const char* signalCopy;   // the field's soft mask and luma into a two-channel target
    const char* inertia;
    const char* copy;
    const char* blit;
  };
  ProgramTexts programTexts_;

 private:
  // (Re)makes every field target when the field size changed or one is missing: every field
  // history restarts.
  bool EnsureFields(Size field);
  // The frame, by its steps (pipeline.cpp). ReadInput: the part of the input's texture that
  // holds the picture, and its handle; false when there is none.
  bool ReadInput(const ff::ProcessOpenGL& frame, FrameInfo& f, GLuint* handle) const;
  // Stab, reveal, mask and motion: the fields of the picture, before this frame's step.
  void RunPictureFields(const FrameInfo& f);
  // Physics and inertia with this frame's step, then the after-fields hook.
  void RunBodyFields(const FrameInfo& f);
  void RunMemories(const FrameInfo& f);
  // The main pass in one scope (pass.h), then one step of building ahead; true when it took one.
  bool RunMain(const FrameInfo& f);
  // The blit or the debris layer into the host's framebuffer, and the output's step ahead.
  void RunOutput(const FrameInfo& f, bool stepped);
  // Sends the kit's default and parameter uniforms to a program in use.
  std::function<void(const kit::Shader&)> KitUniforms() {
    return [this](const kit::Shader& p) { SendKitUniforms(p); };
  }

  // Setup.
  SetupRequest setup_;  // switches the effect's constructor set, then setup's arguments
  EffectFeatures features_;
  FrameworkParams params_;
  int preferredMaterial_ = 0;
  std::vector<std::string> zeroParams_;
  std::string preSource_;
  std::string stateSource_;
  int64_t inertiaLowPassAbove_ = kInertiaLowPassAbove;

  // The stages, in frame order.
  StabStage stab_;
  MaskStage mask_;
  MotionStage motion_;
  PhysicsStage physics_;
  InertiaStage inertia_;
  MemoriesStage memories_;
  MainStage main_;
  OutputStage output_;

  // Frame clock and bookkeeping.
  Size fieldSize_;  // what the field targets were made for
  float frameStep_ = 1.0f / 60.0f;
  double lastPhysicsTime_ = -1.0;
  bool hostTimeWasKnown_ = false;  // on the frame before
  BarCounter bars_;
  float mainAspect_ = 1.0f;
  Fields fields_;
  FrameReport report_;
  diag::PerfLog perfLog_;
};

}  // namespace zul
