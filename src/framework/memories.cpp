// The optional memories an effect can ask for: echo frames (past input frames captured at an
// interval), the pre pass (the smooth, expensive part of the effect drawn once, smaller) and
// the state passes (a memory the effect writes itself, one or more passes per frame).
#include <algorithm>
#include <cmath>

#include "framework/fx_base.h"
#include "framework/memory_sizes.h"
#include "framework/pass.h"
#include "framework/texture_units.h"
#include "kit/scoped.h"

namespace zul {

namespace {

const char* const kEchoSamplers[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};

// Echo frames restart after a pause longer than this, state after one longer than a second.
constexpr double kEchoPause = 1.5;
constexpr double kStatePause = 1.0;

void Texel(const kit::Shader& program, const char* name, Size size) {
  program.Set(name, 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
}

void ViewportTo(Size size) {
  glViewport(0, 0, size.width, size.height);
}

bool MakeTarget(RenderTarget& target, Size size, GLenum format) {
  if (size.width < 1 || size.height < 1) return false;
  return target.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height),
                       format);
}

}  // namespace

void FXBase::BindFieldsForEffectPass(const kit::Shader& program, const MemoryFrame& f) const {
  BindUnit(kUnitInput, f.input);
  program.SetInt("inputTexture", kUnitInput);
  program.Set("maxUV", f.maxU, f.maxV);
  BindUnit(kUnitMask, smoothedField_.Newest().texture);
  program.SetInt("maskField", kUnitMask);
  program.Set("fieldTexel", kFieldTexelX, 1.0f / static_cast<float>(fieldSize_.height));
  program.Set("beatClock", f.beatClock);
  if (motionSwitch_) {
    BindUnit(kUnitMotion, motionField_.Newest().texture);
    program.SetInt("motionField", kUnitMotion);
  }
  BindUnit(kUnitPhysics, physField_.Newest().texture);
  program.SetInt("physField", kUnitPhysics);
}

void FXBase::UnbindFieldsForEffectPass() const {
  BindUnit(kUnitPhysics, 0);
  if (motionSwitch_) BindUnit(kUnitMotion, 0);
  BindUnit(kUnitMask, 0);
  BindUnit(kUnitInput, 0);  // leaves unit 0 active
}

void FXBase::CaptureEcho(const MemoryFrame& f) {
  const int n = historyCount_;
  bool refill = false;
  const Size want = MemorySize(f.host.width, f.host.height, historyScale_);
  if (!(historySize_ == want) || !echo_[0].Exists()) {
    for (RenderTarget& slot : echo_) slot.Release();
    bool made = true;
    for (int i = 0; i < n && made; ++i) made = MakeTarget(echo_[i], want, GL_RGBA8);
    if (made) {
      historySize_ = want;
    } else {
      for (RenderTarget& slot : echo_) slot.Release();
      historySize_ = Size{};
    }
    refill = true;  // new slots hold nothing yet: all get this frame
  }
  report_.historySize = historySize_;

  const double now = HostTime();
  const double last = lastCaptureTime_;
  const double elapsed = last < 0.0 ? 1e9 : now - last;
  if (last < 0.0 || elapsed < 0.0 || elapsed > kEchoPause) refill = true;
  float interval = captureInterval_;
  if (Params().Find("Delay") >= 0) interval = std::max(ParamByName("Delay", 0.0f), 0.02f);

  if (historySize_.width <= 0 || !copyProgram_.Exists()) return;
  // Compared in single precision, so that a host stepping exactly by the interval captures
  // every step despite the rounding of its time differences.
  if (!refill && !(static_cast<float>(elapsed) >= interval)) return;
  const auto copyInto = [&](const RenderTarget& slot) {
    RunPass(copyProgram_, slot, {{"inputTexture", f.input}}, quad_,
            [&](const kit::Shader& p) { p.Set("maxUV", f.maxU, f.maxV); });
  };
  if (refill) {
    for (int i = 0; i < n; ++i) {
      copyInto(echo_[i]);
      echoTime_[i] = now;
    }
    echoWrite_ = 0;
  } else {
    copyInto(echo_[echoWrite_]);
    echoTime_[echoWrite_] = now;
    echoWrite_ = (echoWrite_ + 1) % n;
  }
  lastCaptureTime_ = now;
  report_.echoCaptured = true;
  report_.echoRefilled = refill;
}

void FXBase::RunPrePass(const MemoryFrame& f) {
  const PreSettings settings{preScale_, prePixelBudget_, fixedPreWidth_, fixedPreHeight_};
  const Size want = PreSize(f.host.width, f.host.height, f.renderScale, settings);
  if (!(preSize_ == want) || !preTarget_.Exists()) {
    preTarget_.Release();
    // A fixed size carries per-cell data, which wants full floats.
    const GLenum format = fixedPreWidth_ > 0 ? GL_RGBA32F : GL_RGBA16F;
    preSize_ = MakeTarget(preTarget_, want, format) ? want : Size{};
  }
  report_.preSize = preSize_;
  if (preSize_.width < 1 || !preProgram_.Exists()) return;

  kit::ScopedFramebuffer bind(preTarget_.fbo);
  ViewportTo(preSize_);
  preProgram_.Use();
  SendKitUniforms(preProgram_);
  preProgram_.Set("resolution", static_cast<float>(f.scaled.width),
                  static_cast<float>(f.scaled.height));
  BindFieldsForEffectPass(preProgram_, f);
  Texel(preProgram_, "preTexel", preSize_);
  quad_.Draw();
  UnbindFieldsForEffectPass();
  glUseProgram(0);
  report_.preRan = true;
}

void FXBase::RunStatePasses(const MemoryFrame& f) {
  bool reset = false;
  const Size want = MemorySize(f.host.width, f.host.height, stateScale_);
  if (!(stateSize_ == want) || !state_.member[0].Exists()) {
    state_.Release();
    if (MakeTarget(state_.member[0], want, GL_RGBA16F) &&
        MakeTarget(state_.member[1], want, GL_RGBA16F)) {
      stateSize_ = want;
      reset = true;
    } else {
      state_.Release();
      stateSize_ = Size{};
    }
  }
  const double now = HostTime();
  const double last = lastStateTime_;
  if (last < 0.0 || now - last < 0.0 || now - last > kStatePause) reset = true;
  stateDt_ =
      reset ? 1.0f / 60.0f : static_cast<float>(std::clamp(now - last, 1.0 / 240.0, 1.0 / 15.0));
  lastStateTime_ = now;
  report_.stateSize = stateSize_;
  report_.stateReset = reset;
  if (stateSize_.width < 1 || !stateProgram_.Exists()) return;

  if (reset) {
    state_.member[0].Clear();
    state_.member[1].Clear();
  }
  const bool withPre = preSwitch_ && preSize_.width > 0 && preTarget_.Exists();
  for (int i = 0; i < stateIterations_; ++i) {
    {
      kit::ScopedFramebuffer bind(state_.Write().fbo);
      ViewportTo(stateSize_);
      stateProgram_.Use();
      stateProgram_.SetInt("stateIter", i);
      SendKitUniforms(stateProgram_);
      stateProgram_.Set("resolution", static_cast<float>(std::max(1, f.host.width)),
                        static_cast<float>(std::max(1, f.host.height)));
      BindFieldsForEffectPass(stateProgram_, f);
      BindUnit(kUnitState, state_.Read().texture);
      stateProgram_.SetInt("stateTex", kUnitState);
      Texel(stateProgram_, "stateTexel", stateSize_);
      stateProgram_.Set("stateDt", stateDt_);
      if (withPre) {
        BindUnit(kUnitPre, preTarget_.texture);
        stateProgram_.SetInt("preTex", kUnitPre);
        Texel(stateProgram_, "preTexel", preSize_);
      }
      quad_.Draw();
      if (withPre) BindUnit(kUnitPre, 0);
      BindUnit(kUnitState, 0);
      UnbindFieldsForEffectPass();
      glUseProgram(0);
    }
    state_.Flip();
    ++report_.statePasses;
  }
}

void FXBase::BindMemoriesForMain(const kit::Shader& main) const {
  const int n = historyCount_;
  if (n > 0 && historySize_.width > 0 && echo_[0].Exists()) {
    const double now = HostTime();
    float age[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
      const int slot = EchoSlot(echoWrite_, n, i);
      const auto unit = static_cast<GLuint>(kUnitEchoFirst + i);
      BindUnit(unit, echo_[slot].texture);
      main.SetInt(kEchoSamplers[i], static_cast<int>(unit));
      age[i] = static_cast<float>(std::max(0.0, now - echoTime_[slot]));
    }
    glUniform4f(main.Uniform("echoAge"), age[0], age[1], age[2], age[3]);
    main.SetInt("echoCount", n);
  }
  if (stateSwitch_ && stateSize_.width > 0 && state_.Exists()) {
    BindUnit(kUnitState, state_.Newest().texture);
    main.SetInt("stateTex", kUnitState);
    Texel(main, "stateTexel", stateSize_);
    main.Set("stateDt", stateDt_);
  }
  if (preSwitch_ && preSize_.width > 0 && preTarget_.Exists()) {
    BindUnit(kUnitPre, preTarget_.texture);
    main.SetInt("preTex", kUnitPre);
    Texel(main, "preTexel", preSize_);
  }
}

void FXBase::UnbindMemoriesAfterMain() const {
  if (preSwitch_) BindUnit(kUnitPre, 0);
  if (stateSwitch_) BindUnit(kUnitState, 0);
  if (historyCount_ > 0) {
    for (GLuint i = 0; i < 4; ++i) BindUnit(kUnitEchoFirst + i, 0);
  }
}

}  // namespace zul
