#include "framework/fx_base.h"

#include <algorithm>

#include "framework/shader_assembly.h"
#include "plugin/frame_clock.h"
#include "zul_glsl.h"

namespace zul {

FXBase::FXBase()
    : programTexts_{glsl::mask_frag,    glsl::blur_frag,   glsl::stab_frag,
                    glsl::field_smooth_frag, glsl::motion_frag, glsl::reveal_frag,
                    glsl::physics_frag, glsl::physics_flow_frag, glsl::signal_copy_frag,
                    glsl::inertia_lowpass_frag, glsl::copy_frag, glsl::blit_frag} {
  SetInputCounts(1, 1);
}

// Memory only: the clean hook released every GL object before.
FXBase::~FXBase() = default;

void FXBase::AdvanceClock(int64_t nowNs) { UpdateFrameClock(clock_, DemoClockEnabled(), nowNs); }

void FXBase::EnableHistory(int count, float captureInterval, float scale) {
  historyCount_ = std::clamp(count, 0, 4);
  captureInterval_ = captureInterval;
  historyScale_ = scale;
}

void FXBase::EnableState(float scale, int iterations) {
  stateSwitch_ = true;
  stateScale_ = scale;
  stateIterations_ = iterations;
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
  preSwitch_ = true;
  preScale_ = scale;
  prePixelBudget_ = pixelBudget;
  fixedPreWidth_ = fixedWidth;
  fixedPreHeight_ = fixedHeight;
}

void FXBase::SetupEffect(const std::string& fragmentSource, int studio3D, int preferredMaterial,
                         int maskingPreset) {
  // Parameter stage.
  preferredMaterial_ = std::clamp(preferredMaterial, 0, 9);
  frameworkReveal_ = Params().Find("Motion_Sens") < 0;
  if (frameworkReveal_) {
    AddOptionParam("Motion_Mode", {"No Motion", "Motion"}, 0);
    AddRangeParam("Motion", 1.0f, 0.0f, 1.0f);
    AddRangeParam("Motion_Sens", 0.6f, 0.0f, 1.0f);
    AddRangeParam("Motion_Decay", 0.92f, 0.0f, 0.99f);
    motionSwitch_ = true;  // the reveal needs the motion field
  }
  genericInertia_ = UsesGenericInertia(fragmentSource);
  if (studio3D != 0) AddRangeParam("Studio_3D", 0.0f, 0.0f, 1.0f);
  AddRangeParam("Debris", 0.35f, 0.0f, 1.0f);
  AddRangeParam("Collide", 1.0f, 0.0f, 1.0f);
  AddRangeParam("Ground", 1.0f, 0.0f, 1.0f);
  std::vector<std::string> materials = {"None", "Auto"};
  materials.insert(materials.end(), kDebrisMaterialNames,
                   kDebrisMaterialNames + kDebrisMaterialCount);
  AddOptionParam("Material", materials, 0);
  AddRangeParam("Edge_Smooth", 0.8f, 0.0f, 1.0f);
  AddRangeParam("Inertia", 1.0f, 0.0f, 2.0f);
  AddOptionParam("Scope", {"Full Frame", "Person"}, maskingPreset == 2 ? 0u : 1u);
  AddOptionParam("Mask_Source", {"Alpha (ZulAlpha)", "Luma Key"}, maskingPreset == 1 ? 1u : 0u);
  AddRangeParam("Luma_Key", 0.12f, 0.0f, 1.0f);
  AddOptionParam("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0);
  for (kit::Param& p : Params().All()) {
    p.displayName = p.name;
    std::replace(p.displayName.begin(), p.displayName.end(), '_', ' ');
  }

  // Assembly stage.
  AssemblySwitches sw;
  sw.genericInertia = genericInertia_;
  sw.make3D = studio3D != 0;
  sw.motionReveal = frameworkReveal_;
  sw.brand = brandFlag_;
  sw.pre = preSwitch_;
  sw.state = stateSwitch_;
  AssembledSources sources = AssembleEffect(fragmentSource, sw);
  effectSource_ = fragmentSource;
  studio3D_ = sw.make3D;
  SetFragmentShader(std::move(sources.main));
  preSource_ = std::move(sources.pre);
  stateSource_ = std::move(sources.state);
}

void FXBase::FoldAtZero(const char* paramName) {
  if (static_cast<int>(zeroParams_.size()) < kMaxZeroParams) zeroParams_.emplace_back(paramName);
}

ff::Result FXBase::OnGLInit() {
  const char* quad = kit::kQuadVertexShader;
  const ProgramTexts& t = programTexts_;
  bool ok = maskProgram_.Compile(quad, t.mask) && blurProgram_.Compile(quad, t.blur);
  if (ok && motionSwitch_) ok = motionProgram_.Compile(quad, t.motion);
  if (ok && stateSwitch_) {
    ok = stateProgram_.Compile(kit::kEffectVertexShader, ProgramHeader() + stateSource_);
  }
  if (ok && preSwitch_) {
    ok = preProgram_.Compile(kit::kEffectVertexShader, ProgramHeader() + preSource_);
  }
  if (ok && historyCount_ > 0) ok = copyProgram_.Compile(quad, t.copy);
  const std::string physics = WithLineAfterVersion(t.physics, "#define FX_RG_COPIES 1");
  if (ok) ok = physicsProgram_.Compile(quad, physics);
  if (ok) ok = signalCopyProgram_.Compile(quad, t.signalCopy);
  if (ok && kFlowPrePass) ok = physicsFlowProgram_.Compile(quad, t.physicsFlow);
  if (ok && kFlowPrePass) {
    ok = physicsInnerProgram_.Compile(quad,
                                      WithLineAfterVersion(physics, "#define FX_FLOW_PREPASS 1"));
  }
  if (ok) ok = stabProgram_.Compile(quad, t.stab);
  if (ok) ok = smoothProgram_.Compile(quad, t.smooth);
  if (ok && genericInertia_) ok = inertiaProgram_.Compile(quad, t.inertia);
  // On failure the kit runs GL de-initialisation, whose clean hook releases what compiled.
  return ok ? ff::kSuccess : ff::kFail;
}

void FXBase::Clean() {
  for (kit::Shader* s : {&maskProgram_, &blurProgram_, &stabProgram_, &smoothProgram_,
                         &motionProgram_, &revealProgram_, &physicsProgram_, &inertiaProgram_,
                         &copyProgram_, &preProgram_, &stateProgram_, &blitProgram_,
                         &physicsFlowProgram_, &physicsInnerProgram_, &signalCopyProgram_}) {
    s->Release();
  }
  for (int k = 0; k < kMainVariants; ++k) {
    mainVariants_[k].Release();
    mainVariantLatch_[k] = false;
  }
  for (MultiTarget& t : physicsOut_) t.Release();
  copyOut_.Release();
  signalCopy_.Release();
  signalPair_.Release();
  dispField_.Release();
  flowField_.Release();
  maskRaw_.Release();
  blurScratch_.Release();
  inertiaField_.Release();
  inertiaStill_.Release();
  physicsQuiet_.Release();
  blurQuiet_.Release();
  for (PingPong* p : {&smoothedField_, &stabInput_, &motionField_, &revealField_, &physField_,
                      &physVField_, &signalField_, &state_}) {
    p->Release();
  }
  for (RenderTarget& slot : echo_) slot.Release();
  preTarget_.Release();
  SharedTargets().Release(blitTarget_);
  debris_.Release();
  blitSize_ = Size{};
  perfLog_.ReleaseGL();
  fieldSize_ = Size{};
  stabSize_ = Size{};
  historySize_ = Size{};
  preSize_ = Size{};
  stateSize_ = Size{};
  echoWrite_ = 0;
  lastCaptureTime_ = -1.0;
  lastStateTime_ = -1.0;
  stabActive_ = false;
  revealActive_ = false;
  blitLatch_ = false;
  revealLatch_ = false;
}

const kit::Shader& FXBase::MainProgram(bool largeOutputInertia) {
  if (!mainVariantsOn_ || effectSource_.empty()) return mainShader_;
  const bool make3D = studio3D_ && ParamByName("Studio_3D", 0.0f) > 0.001f;
  int inertiaPath = 0;
  if (genericInertia_ && ParamByName("Inertia", 1.0f) > 0.0f) {
    inertiaPath = largeOutputInertia ? 2 : 1;
  }
  int zeroMask = 0;
  for (size_t i = 0; i < zeroParams_.size(); ++i) {
    if (ParamByName(zeroParams_[i].c_str(), 1.0f) == 0.0f) zeroMask |= 1 << i;
  }
  const int key = ((make3D ? 1 : 0) * 3 + inertiaPath) * (1 << kMaxZeroParams) + zeroMask;
  kit::Shader& variant = mainVariants_[key];
  if (!variant.Exists() && !mainVariantLatch_[key]) {
    AssemblySwitches sw;
    sw.genericInertia = genericInertia_;
    sw.make3D = make3D;
    sw.motionReveal = frameworkReveal_;
    sw.brand = brandFlag_;
    sw.inertiaPath = inertiaPath;
    for (size_t i = 0; i < zeroParams_.size(); ++i) {
      if ((zeroMask & (1 << i)) != 0) sw.zeroParams.push_back(zeroParams_[i]);
    }
    if (!variant.Compile(kit::kEffectVertexShader,
                         ProgramHeader() + AssembleEffect(effectSource_, sw).main)) {
      mainVariantLatch_[key] = true;  // the complete program draws the same picture
    }
  }
  if (!variant.Exists()) return mainShader_;
  variant.Use();
  SendKitUniforms(variant);
  return variant;
}

bool FXBase::CompileLazily(kit::Shader& program, bool& latch, const char* fragmentText) {
  if (program.Exists()) return true;
  if (latch) return false;
  if (!program.Compile(kit::kQuadVertexShader, fragmentText)) latch = true;
  return program.Exists();
}

}  // namespace zul
