// FXBase's frame: input stabilisation, the low-resolution fields, the optional memories, the
// effect's main pass, the blit and the debris layer, in that fixed order.
#include <algorithm>
#include <cmath>

#include "diagnostics/pass_timing.h"
#include "framework/fx_base.h"
#include "framework/pass.h"
#include "framework/texture_units.h"
#include "platform/context.h"

namespace zul {

namespace {

void SetViewport(const GLint v[4]) { glViewport(v[0], v[1], v[2], v[3]); }

constexpr GLenum kRevealFormat = GL_RGBA16F;

// decay = (Motion_Decay clamped to 0..0.999)^(60 × frame step).
float DecayFactor(float motionDecay, float frameStep) {
  return std::pow(std::clamp(motionDecay, 0.0f, 0.999f), 60.0f * frameStep);
}

}  // namespace

bool FXBase::EnsureFields(int fieldHeight) {
  const Size want{kFieldWidth, fieldHeight};
  const auto w = static_cast<uint32_t>(want.width);
  const auto h = static_cast<uint32_t>(want.height);
  const bool exist = maskRaw_.Is(w, h) && blurScratch_.Is(w, h) && smoothedField_.Exists() &&
                     physField_.Exists() && physVField_.Exists() && signalField_.Exists() &&
                     signalCopy_.Exists() && signalPair_.Exists() && copyOut_.Exists() &&
                     dispField_.Exists() && physicsOut_[0].Exists() &&
                     physicsOut_[1].Exists() && (!motionSwitch_ || motionField_.Exists()) &&
                     (!genericInertia_ || inertiaField_.Exists());
  if (fieldSize_ == want && exist) return true;

  const auto remake = [w, h](RenderTarget& t) {
    t.Release();
    return t.Create(w, h, GL_RGBA16F);
  };
  if (!remake(maskRaw_) || !remake(blurScratch_) || !remake(smoothedField_.member[0]) ||
      !remake(smoothedField_.member[1])) {
    return false;
  }
  fieldSize_ = want;
  smoothWarm_.Reset();

  if (motionSwitch_) {
    if (!remake(motionField_.member[0]) || !remake(motionField_.member[1])) return false;
    motionField_.member[0].Clear();
    motionField_.member[1].Clear();
    motionWarm_.Reset();
  }

  const auto remakeRG = [w, h](RenderTarget& t) {
    t.Release();
    return t.Create(w, h, GL_RG16F);
  };
  if (!remakeRG(signalCopy_) || !remake(signalPair_) || !remakeRG(dispField_)) return false;
  dispField_.Clear();
  copyOut_.Release();
  if (!copyOut_.Create({&signalCopy_, &signalPair_})) return false;
  for (int k = 0; k < 2; ++k) {
    if (!remake(physField_.member[k]) || !remake(physVField_.member[k]) ||
        !remakeRG(signalField_.member[k])) {
      return false;
    }
    if (k == 0 && genericInertia_ && !remake(inertiaField_)) return false;
    physicsOut_[k].Release();
    if (!physicsOut_[k].Create({&physVField_.member[k], &physField_.member[k],
                                &signalField_.member[k], &dispField_})) {
      return false;
    }
    physField_.member[k].Clear();
    physVField_.member[k].Clear();
    signalField_.member[k].Clear();  // the first frame's previous signal: 0, as physVField_'s ba
  }
  physWarm_.Reset();
  lastPhysicsTime_ = -1.0;
  return true;
}

void FXBase::StabAndReveal(GLuint& currentInput, uint32_t hwWidth, uint32_t hwHeight, float scale,
                           Size scaled, bool revealRequest, float edgeFactor) {
  Size want{static_cast<int>(std::max(1u, hwWidth)), static_cast<int>(std::max(1u, hwHeight))};
  if (scale < 0.999f) {
    want.width = std::min(want.width, scaled.width);
    want.height = std::min(want.height, scaled.height);
  }
  const auto w = static_cast<uint32_t>(want.width);
  const auto h = static_cast<uint32_t>(want.height);
  if (!(stabSize_ == want) || !stabInput_.member[0].Exists()) {
    stabInput_.Release();
    revealField_.Release();
    const bool made = stabInput_.member[0].Create(w, h, GL_RGBA8) &&
                      stabInput_.member[1].Create(w, h, GL_RGBA8);
    stabSize_ = want;
    stabWarm_.Reset();
    revealWarm_.Reset();
    if (!made) {
      stabInput_.Release();  // a half-made pair must not pass for a made one next frame
      return;
    }
  }

  bool runReveal = false;
  if (revealRequest) {
    CompileLazily(revealProgram_, revealLatch_, programTexts_.reveal);
    if (revealProgram_.Exists()) {
      if (!revealField_.member[0].Exists()) {
        revealField_.Release();
        // Half floats, not 8 bits: in 8 bits a fading trail stops decaying once one step
        // rounds back to the same value, and a once-moving area stays revealed for ever.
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
  }

  report_.stabRan = true;
  report_.stabWarm = stabWarm_.Warm();
  report_.stabSize = want;
  diag::PassTimingStep(diag::kStepStab);
  RunPass(stabProgram_, stabInput_.Write(),
          {{"inputTexture", currentInput}, {"prevTex", stabInput_.Read().texture}}, quad_,
          [&](const kit::Shader& p) {
            p.Set("amin", 1.0f - edgeFactor);
            p.Set("warm", stabWarm_.Warm());
          });
  stabInput_.Flip();
  stabWarm_.Step();
  currentInput = stabInput_.Newest().texture;

  if (runReveal) {
    const float sens = ParamByName("Motion_Sens", 0.6f);
    const float decay = DecayFactor(ParamByName("Motion_Decay", 0.92f), frameStep_);
    const float warm = (revealWarm_.counter < 1 && stabWarm_.counter < 1) ? 1.0f : 0.0f;
    diag::PassTimingStep(diag::kStepReveal);
    RunPass(revealProgram_, revealField_.Write(),
            {{"curTex", stabInput_.Newest().texture},
             {"prevTex", stabInput_.member[stabInput_.index ^ 1].texture},
             {"histTex", revealField_.Read().texture}},
            quad_, [&](const kit::Shader& p) {
              p.Set("texel", 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
              p.Set("thr", 0.14f - sens * 0.11f);
              p.Set("decay", decay);
              p.Set("warm", warm);
            });
    revealField_.Flip();
    revealWarm_.Step();
    report_.revealRan = true;
  }
}

// Physics: one pass writes the spring-velocity and the physics member together. Where the
// pre-pass target exists, the pre-pass computes the signal's gradients and temporal derivative
// per texel and the optical-flow window reads them; within three texels of the border, where
// interpolating differences of clamped samples is not the same as differencing clamped
// interpolations, the signal is differenced as before. First of all the signal copy pass makes
// the copies that the physics program reads instead of the field (physics.frag, FX_RG_COPIES).
void FXBase::PhysicsPasses(float texelY, float inertia) {
  constexpr GLint kBorder = 3;
  const MultiTarget& out = physicsOut_[physField_.index ^ 1];  // the pairs share their index
  const GLuint field = smoothedField_.Newest().texture;
  const GLuint phys = physField_.Read().texture;
  const GLuint physV = physVField_.Read().texture;
  const GLuint prevSig = signalField_.Read().texture;
  const auto w = static_cast<GLint>(out.width);
  const auto h = static_cast<GLint>(out.height);
  const auto setUniforms = [&](const kit::Shader& p) {
    p.Set("fieldTexel", kFieldTexelX, texelY);
    p.Set("dt", frameStep_);
    p.Set("warm", physWarm_.Warm());
    p.Set("inertia", inertia);
  };

  RunPass(signalCopyProgram_, copyOut_, {{"fieldTex", field}, {"prevSigTex", prevSig}}, quad_,
          [](const kit::Shader&) {});
  const GLuint sig = signalCopy_.texture;
  const GLuint pair = signalPair_.texture;

  if (kFlowPrePass && !flowField_.Is(out.width, out.height)) {
    flowField_.Release();
    flowField_.Create(out.width, out.height, GL_RGBA32F);  // without it: the literal window
  }
  if (!kFlowPrePass || !flowField_.Exists() || w <= 2 * kBorder || h <= 2 * kBorder) {
    // The window reaches 1.5 × 2 + 1 texels and their filter's neighbours: one block either way.
    // The pair copy holds everything it reads: the signal now and a frame ago.
    const QuietInput window{pair, {1.0f, 1.0f, 1.0f, 1.0f}};
    report_.physicsQuietRan =
        physicsQuiet_.Run(window, window, fieldSize_, QuietReach{1, 1}, kQuietZero, quad_);
    const bool quiet = report_.physicsQuietRan;
    RunPass(physicsProgram_, out,
            {{"sigTex", sig},
             {"pairTex", pair},
             {"physTex", phys},
             {"physVTex", physV},
             {"quietTex", quiet ? physicsQuiet_.Flags() : 0u}},
            quad_, [&](const kit::Shader& p) {
              setUniforms(p);
              p.Set("quietOn", quiet ? 1.0f : 0.0f);
              p.Set("quietScale", physicsQuiet_.BlocksPerU(), physicsQuiet_.BlocksPerV());
            });
    return;
  }
  RunPass(physicsFlowProgram_, flowField_, {{"fieldTex", field}, {"physVTex", physV}}, quad_,
          [&](const kit::Shader& p) {
            p.Set("fieldTexel", kFieldTexelX, texelY);
            p.Set("dt", frameStep_);
          });
  RunPass(physicsInnerProgram_, out,
          {{"sigTex", sig}, {"pairTex", pair}, {"physTex", phys}, {"physVTex", physV},
           {"flowTex", flowField_.texture}},
          quad_, setUniforms);
  // The border frame again, with the literal window: four scissored strips.
  const GLboolean scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
  GLint savedBox[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, savedBox);
  glEnable(GL_SCISSOR_TEST);
  const GLint strips[4][4] = {{0, 0, w, kBorder},
                              {0, h - kBorder, w, kBorder},
                              {0, kBorder, kBorder, h - 2 * kBorder},
                              {w - kBorder, kBorder, kBorder, h - 2 * kBorder}};
  for (const auto& r : strips) {
    glScissor(r[0], r[1], r[2], r[3]);
    RunPass(physicsProgram_, out,
            {{"sigTex", sig}, {"pairTex", pair}, {"physTex", phys}, {"physVTex", physV}},
            quad_, setUniforms);
  }
  glScissor(savedBox[0], savedBox[1], savedBox[2], savedBox[3]);
  if (scissorWasOn != GL_TRUE) glDisable(GL_SCISSOR_TEST);
}

void FXBase::FieldPasses(GLuint currentInput, float maxU, float maxV, float edgeSmooth,
                         float edgeFactor, bool largeOutputInertia, const GLint hostViewport[4]) {
  const float texelY = 1.0f / static_cast<float>(fieldSize_.height);
  float maskMode = ParamByName("Mask_Source", 0.0f);
  const int scope = Params().Find("Scope");
  if (scope >= 0 && Params().At(static_cast<uint32_t>(scope))->value < 0.5f) maskMode = 2.0f;
  report_.maskMode = maskMode;
  const float lumaKey = ParamByName("Luma_Key", 0.12f);

  diag::PassTimingStep(diag::kStepMask);
  RunPass(maskProgram_, maskRaw_, {{"inputTexture", currentInput}}, quad_,
          [&](const kit::Shader& p) {
            p.Set("maxUV", maxU, maxV);
            p.Set("fieldTexel", kFieldTexelX, texelY);
            p.Set("maskMode", maskMode);
            p.Set("lumaKey", lumaKey);
          });
  diag::PassTimingStep(diag::kStepBlur);
  // Where no mask (r) lies within the wide kernel's 21 texels and their filter's neighbours,
  // across and then down, both passes give 0: three blocks either way.
  const bool quiet = blurQuiet_.Run(QuietInput{maskRaw_.texture, {1.0f, 0.0f, 0.0f, 0.0f}},
                                    QuietInput{maskRaw_.texture, {1.0f, 0.0f, 0.0f, 0.0f}},
                                    fieldSize_, QuietReach{3, 3}, kQuietZero, quad_);
  const auto blurUniforms = [&](const kit::Shader& p, float dx, float dy, float passIndex) {
    p.Set("dir", dx, dy);
    p.Set("passIndex", passIndex);
    p.Set("quietOn", quiet ? 1.0f : 0.0f);
    p.Set("quietScale", blurQuiet_.BlocksPerU(), blurQuiet_.BlocksPerV());
  };
  const GLuint quietFlags = quiet ? blurQuiet_.Flags() : 0u;
  RunPass(blurProgram_, blurScratch_, {{"src", maskRaw_.texture}, {"quietTex", quietFlags}},
          quad_, [&](const kit::Shader& p) { blurUniforms(p, kFieldTexelX, 0.0f, 0.0f); });
  RunPass(blurProgram_, maskRaw_, {{"src", blurScratch_.texture}, {"quietTex", quietFlags}},
          quad_, [&](const kit::Shader& p) { blurUniforms(p, 0.0f, texelY, 1.0f); });
  diag::PassTimingStep(diag::kStepSmooth);
  RunPass(smoothProgram_, smoothedField_.Write(),
          {{"curTex", maskRaw_.texture}, {"prevTex", smoothedField_.Read().texture}}, quad_,
          [&](const kit::Shader& p) {
            p.Set("amin", edgeSmooth > 0.001f ? 1.0f - edgeFactor : 1.0f);
            p.Set("warm", smoothWarm_.Warm());
          });
  smoothedField_.Flip();
  smoothWarm_.Step();

  if (motionSwitch_) {
    const float sens = ParamByName("Motion_Sens", 0.5f);
    const float decay = DecayFactor(ParamByName("Motion_Decay", 0.9f), frameStep_);
    diag::PassTimingStep(diag::kStepMotion);
    RunPass(motionProgram_, motionField_.Write(),
            {{"inputTexture", currentInput}, {"prevTex", motionField_.Read().texture}}, quad_,
            [&](const kit::Shader& p) {
              p.Set("maxUV", maxU, maxV);
              p.Set("fieldTexel", kFieldTexelX, texelY);
              p.Set("sens", sens);
              p.Set("decay", decay);
              p.Set("warm", motionWarm_.Warm());
            });
    motionField_.Flip();
    motionWarm_.Step();
  }

  const double now = HostTime();
  frameStep_ = FrameStepFor(now, lastPhysicsTime_);
  lastPhysicsTime_ = now;

  const float inertia = ParamByName("Inertia", 1.0f);
  diag::PassTimingStep(diag::kStepPhysics);
  PhysicsPasses(texelY, inertia);
  physField_.Flip();
  physVField_.Flip();
  signalField_.Flip();
  physWarm_.Step();

  if (largeOutputInertia && inertia > 0.0f && inertiaField_.Exists() && inertiaProgram_.Exists()) {
    const float aspYX = static_cast<float>(hostViewport[3]) /
                        static_cast<float>(std::max<GLint>(1, hostViewport[2]));
    diag::PassTimingStep(diag::kStepLowPass);
    RunPass(inertiaProgram_, inertiaField_, {{"physTex", physField_.Newest().texture}}, quad_,
            [&](const kit::Shader& p) { p.Set("aspYX", aspYX); });
    report_.inertiaLowPassRan = true;
  }
  // The nine taps: where they may be skipped.
  if (genericInertia_ && !largeOutputInertia && inertia > 0.0f) {
    const float aspYX = static_cast<float>(hostViewport[3]) /
                        static_cast<float>(std::max<GLint>(1, hostViewport[2]));
    diag::PassTimingStep(diag::kStepLowPass);
    // The displacement copy the taps read.
    const QuietInput displacement{dispField_.texture, {1.0f, 1.0f, 0.0f, 0.0f}};
    report_.inertiaStillRan =
        inertiaStill_.Run(displacement, displacement, fieldSize_,
                          InertiaTapReach(fieldSize_, aspYX), kInertiaStillLimit, quad_);
  }

  SetViewport(hostViewport);
  diag::PassTimingStep(diag::kStepAfterFields);
  OnAfterFields();
}

ff::Result FXBase::Render(const ff::ProcessOpenGL& frame) {
  // 1. Input.
  if (frame.numInputTextures < 1 || frame.inputTextures == nullptr ||
      frame.inputTextures[0] == nullptr) {
    return ff::kFail;
  }
  const ff::TextureRecord input = *frame.inputTextures[0];
  float maxU = 1.0f;
  float maxV = 1.0f;
  if (input.Handle == 0 ||
      !InputMaxUV(input.Width, input.Height, input.HardwareWidth, input.HardwareHeight, &maxU,
                  &maxV)) {
    return ff::kFail;
  }
  GLuint currentInput = input.Handle;

  // 2. Fields at 480 × field height.
  if (!EnsureFields(FieldHeightFor(viewport_.width, viewport_.height))) return ff::kFail;

  // 4. Host viewport and render scale.
  GLint host[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, host);
  perfLog_.FrameStart();
  const float scale = RenderScaleFor(OptionIndex(ParamByName("Render_Scale", 0.0f)), host[2], host[3]);
  const Size scaled = RenderScaledSize(host[2], host[3], scale);
  report_ = FrameReport{};
  report_.fieldSize = fieldSize_;
  report_.renderScale = scale;
  const bool largeOutputInertia =
      genericInertia_ && static_cast<int64_t>(scaled.width) * scaled.height > inertiaLowPassAbove_;

  // 5-10. Edge smoothing, reveal request, stab decision, stab and reveal passes.
  diag::PassTimingBegin(0);
  const float edgeSmooth = ParamByName("Edge_Smooth", 0.8f);
  const float edgeFactor = EdgeSmoothingFactor(edgeSmooth, frameStep_);
  const bool revealRequest = frameworkReveal_ && ParamByName("Motion_Mode", 0.0f) > 0.5f &&
                             ParamByName("Motion", 1.0f) > 0.001f;
  const bool scopeOn = ParamByName("Scope", 1.0f) >= 0.5f;
  if ((scopeOn && edgeSmooth > 0.001f) || revealRequest) {
    if (!stabActive_) {
      stabWarm_.Reset();
      revealWarm_.Reset();
    }
    stabActive_ = true;
    if (revealRequest && !revealActive_) revealWarm_.Reset();
    revealActive_ = revealRequest;
    StabAndReveal(currentInput, input.HardwareWidth, input.HardwareHeight, scale, scaled,
                  revealRequest, edgeFactor);
    SetViewport(host);
  } else {
    stabActive_ = false;
    revealActive_ = false;
  }

  // 11. Fields, then the after-fields hook.
  diag::PassTimingBegin(1);
  FieldPasses(currentInput, maxU, maxV, edgeSmooth, edgeFactor, largeOutputInertia, host);

  // 12-14. The memories the effect asked for: echo capture, pre pass, state passes. The pre
  // and state passes count bars as they stood before this frame's update in the main pass.
  MemoryFrame memory{};
  memory.input = currentInput;
  memory.maxU = maxU;
  memory.maxV = maxV;
  memory.host = Size{host[2], host[3]};
  memory.renderScale = scale;
  memory.scaled = scaled;
  memory.beatClock = bars_.barsCompleted + BarPhase();
  diag::PassTimingBegin(2);
  if (historyCount_ > 0) {
    CaptureEcho(memory);
    SetViewport(host);
  }
  diag::PassTimingBegin(3);
  if (preSwitch_) {
    RunPrePass(memory);
    SetViewport(host);
  }
  diag::PassTimingBegin(4);
  if (stateSwitch_) {
    RunStatePasses(memory);
    SetViewport(host);
  }

  // 15. Main pass: debris, blit or direct target.
  diag::PassTimingBegin(5);
  const RenderTarget* target = nullptr;
  bool toBlit = false;
  const float debrisAmount = ParamByName("Debris", 0.0f);
  const int materialOption = OptionIndex(ParamByName("Material", 0.0f));
  const DebrisMaterial& material =
      kDebrisMaterials[DebrisMaterialIndex(materialOption, preferredMaterial_)];
  const bool toDebris = materialOption > 0 && debrisAmount > 0.001f &&
                        debris_.Prepare(scaled.width, scaled.height, host[2], host[3], material);
  if (toDebris) {
    target = debris_.Intermediate();
  } else if (scale < 0.999f) {
    CompileLazily(blitProgram_, blitLatch_, programTexts_.blit);
    if (blitProgram_.Exists() &&
        SharedTargets().Acquire(blitTarget_, platform::CurrentContext(),
                                static_cast<uint32_t>(scaled.width),
                                static_cast<uint32_t>(scaled.height))) {
      blitSize_ = scaled;
      target = blitTarget_.Target();
      toBlit = true;
    } else {
      blitSize_ = Size{};
    }
  }

  GLint savedDraw = 0;
  GLint savedRead = 0;
  if (target != nullptr) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    glBindFramebuffer(GL_FRAMEBUFFER, target->fbo);
    glViewport(0, 0, static_cast<GLsizei>(target->width), static_cast<GLsizei>(target->height));
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  const kit::Shader& main = MainProgram(largeOutputInertia);
  main.Use();
  report_.frameStep = frameStep_;
  report_.mainToBlit = toBlit;
  report_.debrisRan = toDebris;
  report_.mainTargetSize = target != nullptr ? Size{static_cast<int>(target->width),
                                                    static_cast<int>(target->height)}
                                             : Size{host[2], host[3]};
  // The bar count moves on just before the main pass reads it.
  bars_.Update(BarPhase());
  report_.beatClock = bars_.barsCompleted + BarPhase();
  memory.beatClock = report_.beatClock;
  BindFieldsForEffectPass(main, memory);
  if (target != nullptr) {
    main.Set("resolution", static_cast<float>(target->width), static_cast<float>(target->height));
  }
  if (genericInertia_) {
    if (largeOutputInertia) {
      BindUnit(kUnitInertia, inertiaField_.texture);
      main.SetInt("inertiaField", kUnitInertia);
    }
    BindUnit(kUnitInertiaDisp, dispField_.texture);
    main.SetInt("inertiaDisp", kUnitInertiaDisp);
    main.Set("fxInertiaPre", largeOutputInertia ? 1.0f : 0.0f);
    main.Set("fxInertiaStillOn", report_.inertiaStillRan ? 1.0f : 0.0f);
    if (report_.inertiaStillRan) {
      BindUnit(kUnitInertiaStill, inertiaStill_.Flags());
      main.SetInt("fxInertiaStill", kUnitInertiaStill);
      main.Set("fxInertiaStillScale", inertiaStill_.BlocksPerU(), inertiaStill_.BlocksPerV());
    }
  }
  const bool bindReveal = frameworkReveal_ && revealField_.Newest().Exists();
  if (bindReveal) {
    BindUnit(kUnitReveal, revealField_.Newest().texture);
    main.SetInt("revealField", kUnitReveal);
  }
  BindMemoriesForMain(main);
  glActiveTexture(GL_TEXTURE0);

  if (brandFlag_) OnBrandUniforms(main.Id());
  OnEffectUniforms(main);
  quad_.Draw();
  OnAfterDraw();
  if (brandFlag_) OnBrandAfterDraw();

  UnbindMemoriesAfterMain();
  if (bindReveal) BindUnit(kUnitReveal, 0);
  if (genericInertia_) {
    BindUnit(kUnitInertiaDisp, 0);
    if (largeOutputInertia) BindUnit(kUnitInertia, 0);
    if (report_.inertiaStillRan) BindUnit(kUnitInertiaStill, 0);
  }
  UnbindFieldsForEffectPass();
  glUseProgram(0);
  if (target != nullptr) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
  }

  // 16. Blit the render-scaled picture up into the host's framebuffer.
  diag::PassTimingBegin(6);
  if (toBlit) {
    SetViewport(host);
    blitProgram_.Use();
    BindUnit(0, target->texture);
    blitProgram_.SetInt("src", 0);
    quad_.Draw();
    BindUnit(0, 0);
    glUseProgram(0);
  }

  // 17. Debris: simulation, atlas, culling and the render pass, which draws the final picture
  // into the host's framebuffer at the host viewport.
  diag::PassTimingBegin(7);
  if (toDebris) {
    DebrisFrame d;
    d.physField = physField_.Newest().texture;
    d.smoothedField = smoothedField_.Newest().texture;
    d.useMotion = motionSwitch_;
    d.motionField = motionSwitch_ ? motionField_.Newest().texture : d.smoothedField;
    d.dt = frameStep_;
    d.amount = debrisAmount;
    d.inertia = ParamByName("Inertia", 1.0f);
    d.collide = ParamByName("Collide", 1.0f);
    d.ground = ParamByName("Ground", 1.0f);
    d.materialOption = materialOption;
    d.preferredMaterial = preferredMaterial_;
    std::copy(host, host + 4, d.hostViewport);
    debris_.Step(d, quad_);
  }

  // 18.
  diag::PassTimingCollect();
  perfLog_.FrameEnd(host[2], host[3], scale);
  return ff::kSuccess;
}

}  // namespace zul
