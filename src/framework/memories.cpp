/*
 * Keeps the pictures that the main pass reads besides the current input: a ring of past input
 * frames, the result of a pre pass, and a state that feeds back into itself. Each of the three
 * passes remakes its targets when the wanted size changes, and an empty stored size means there is
 * nothing to run on or bind. RunPre has to come before RunState in a frame for the state pass to
 * read that frame's pre result, and BindForMain comes after them to hand the main program the
 * newest of each. Host time decides when old contents are too stale to keep.
 */
#include "framework/memories.h"

#include <algorithm>
#include <cmath>

#include "framework/effect_fields.h"
#include "framework/pass.h"
#include "framework/texture_units.h"
#include "kit/scoped.h"

namespace zul {

namespace {

const char* const kEchoSamplers[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};

// Echo frames restart after a pause longer than this, state after one longer than a second.
constexpr double kEchoPause = 1.5;
constexpr double kStatePause = 1.0;

// Gives the size of one texel in UV units; 320 by 180 gives 0.003125 and about 0.00556. Callers
// check the stored size first, so neither division is by zero.
void Texel(const kit::Shader& program, const char* name, Size size) {
  program.Set(name, 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
}

// Sizes below 1 are refused before the cast, which would turn -1 into 4294967295.
bool MakeTarget(RenderTarget& target, Size size, GLenum format) {
  if (size.width < 1 || size.height < 1) return false;
  return target.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height),
                       format);
}

}  // namespace

// Builds only the programs the settings ask for and stops at the first failure. The header goes
// before the effect's own texts but not before the copy text.
bool MemoriesStage::Build(const char* copyText, const std::string& header,
                          const std::string& preSource, const std::string& stateSource) {
  const char* vertex = kit::kEffectVertexShader;
  if (settings_.state && !state_.Build(vertex, header + stateSource)) return false;
  if (settings_.pre && !pre_.Build(vertex, header + preSource)) return false;
  if (settings_.historyCount > 0 && !copy_.BuildPass(copyText)) return false;
  return true;
}

void MemoriesStage::CaptureEcho(const MemoryFrame& m, const kit::ScreenQuad& quad,
                                FrameReport& report) {
  const kit::ScopedViewport hostViewport;
  const FrameInfo& f = *m.frame;
  const int n = settings_.historyCount;
  bool refill = false;
  const Size want = MemorySize(f.host[2], f.host[3], settings_.historyScale);
  // A failed attempt leaves the size empty and the slots released, so the next frame tries again.
  // The slots are kept all together or not at all, since the ring steps through all n.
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
  report.historySize = historySize_;

  const double now = f.hostTime;
  const double last = lastCaptureTime_;
  // A negative last time means nothing was captured yet. A clock that ran backwards or a long
  // pause also refills: from 10.0 to 11.6 s is over the 1.5 s limit, and the old frames would no
  // longer fit their place in the ring.
  const double elapsed = last < 0.0 ? 1e9 : now - last;
  if (last < 0.0 || elapsed < 0.0 || elapsed > kEchoPause) refill = true;
  float interval = settings_.captureInterval;
  // The delay control replaces the configured interval. Its floor of 0.02 s keeps a delay of 0
  // from capturing more than about 50 times a second.
  if (f.controls.hasDelay) interval = std::max(f.controls.delay, 0.02f);

  if (historySize_.width <= 0 || !copy_.Ready()) return;
  // Compared in single precision, so that a host stepping exactly by the interval captures
  // every step despite the rounding of its time differences.
  if (!refill && !(static_cast<float>(elapsed) >= interval)) return;
  const auto copyInto = [&](const RenderTarget& slot) {
    RunPass(copy_.Get(), slot, {{"inputTexture", m.fields->input}}, quad,
            [&](const kit::Shader& p) { p.Set("maxUV", f.maxU, f.maxV); });
  };
  // A refill gives every slot the same picture and time, so no slot is left with undefined or
  // outdated contents, and the ring starts over at slot 0.
  if (refill) {
    for (int i = 0; i < n; ++i) {
      copyInto(echo_[i]);
      echoTime_[i] = now;
    }
    echoWrite_ = 0;
  } else {
    copyInto(echo_[echoWrite_]);
    echoTime_[echoWrite_] = now;
    // After the step, echoWrite_ points at the oldest slot, the next to be overwritten; with n = 3
    // the writes go 0, 1, 2, 0.
    echoWrite_ = (echoWrite_ + 1) % n;
  }
  lastCaptureTime_ = now;
  report.echoCaptured = true;
  report.echoRefilled = refill;
}

void MemoriesStage::RunPre(const MemoryFrame& m, const kit::ScreenQuad& quad, FrameReport& report) {
  const kit::ScopedViewport hostViewport;
  const FrameInfo& f = *m.frame;
  const Size want = PreSize(f.host[2], f.host[3], f.renderScale, settings_.preSize);
  if (!(preSize_ == want) || !preTarget_.Exists()) {
    preTarget_.Release();
    // A fixed size carries per-cell data, which wants full floats.
    const GLenum format = settings_.preSize.fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
    // On failure the empty size ends this run below and makes the next frame try again.
    preSize_ = MakeTarget(preTarget_, want, format) ? want : Size{};
  }
  report.preSize = preSize_;
  if (preSize_.width < 1 || !pre_.Ready()) return;

  const kit::Shader& program = pre_.Get();
  {
    PassScope pass(&preTarget_);
    program.Use();
    m.kitUniforms(program);
    // This is the scaled output size, not the size of the pre target; the target's own size
    // reaches the program through preTexel.
    program.Set("resolution", static_cast<float>(f.scaled.width),
                static_cast<float>(f.scaled.height));
    BindEffectFields(pass, program, f, *m.fields, m.beatClock);
    Texel(program, "preTexel", preSize_);
    quad.Draw();
  }
  report.preRan = true;
}

void MemoriesStage::RunState(const MemoryFrame& m, const kit::ScreenQuad& quad,
                             FrameReport& report) {
  const kit::ScopedViewport hostViewport;
  const FrameInfo& f = *m.frame;
  bool reset = false;
  const Size want = MemorySize(f.host[2], f.host[3], settings_.stateScale);
  if (!(stateSize_ == want) || !stateTargets_.member[0].Exists()) {
    stateTargets_.Release();
    // The state needs both targets, one to read and one to write, so if either fails both are
    // dropped. New ones hold undefined contents, hence the reset.
    if (MakeTarget(stateTargets_.member[0], want, GL_RGBA16F) &&
        MakeTarget(stateTargets_.member[1], want, GL_RGBA16F)) {
      stateSize_ = want;
      reset = true;
    } else {
      stateTargets_.Release();
      stateSize_ = Size{};
    }
  }
  const double now = f.hostTime;
  const double last = lastStateTime_;
  if (last < 0.0 || now - last < 0.0 || now - last > kStatePause) reset = true;
  // The clamp keeps a step usable when host time is uneven: a repeated time stamp gives 1/240 s,
  // and a gap of 0.5 s, too short for a reset, gives 1/15 s. After a reset there is no meaningful
  // difference to use, so 1/60 s stands in.
  stateDt_ =
      reset ? 1.0f / 60.0f : static_cast<float>(std::clamp(now - last, 1.0 / 240.0, 1.0 / 15.0));
  lastStateTime_ = now;
  report.stateSize = stateSize_;
  report.stateReset = reset;
  if (stateSize_.width < 1 || !state_.Ready()) return;

  // Both are cleared because which one the first pass reads depends on the flips made so far.
  if (reset) {
    stateTargets_.member[0].Clear();
    stateTargets_.member[1].Clear();
  }
  const kit::Shader& program = state_.Get();
  const bool withPre = settings_.pre && preSize_.width > 0 && preTarget_.Exists();
  for (int i = 0; i < settings_.stateIterations; ++i) {
    {
      // Drawing goes to one target while stateTex reads the other, as sampling a texture that is
      // being drawn into is undefined in GL.
      PassScope pass(&stateTargets_.Write());
      program.Use();
      program.SetInt("stateIter", i);
      m.kitUniforms(program);
      program.Set("resolution", static_cast<float>(std::max(1, f.host[2])),
                  static_cast<float>(std::max(1, f.host[3])));
      BindEffectFields(pass, program, f, *m.fields, m.beatClock);
      pass.Bind(program, "stateTex", kUnitState, stateTargets_.Read().texture);
      Texel(program, "stateTexel", stateSize_);
      // Every iteration gets the full stateDt_, not a share of it.
      program.Set("stateDt", stateDt_);
      if (withPre) {
        pass.Bind(program, "preTex", kUnitPre, preTarget_.texture);
        Texel(program, "preTexel", preSize_);
      }
      quad.Draw();
    }
    // Flipped once the pass has closed, so iteration 1 reads what iteration 0 wrote, and
    // BindForMain finds the last result as the newest.
    stateTargets_.Flip();
    ++report.statePasses;
  }
}

// Binds only the memories that exist; for the others the program's samplers and uniforms are left
// alone. The program has to be in use already, because glUniform4f writes to the current one.
void MemoriesStage::BindForMain(PassScope& pass, const kit::Shader& main, double hostTime) const {
  const int n = settings_.historyCount;
  if (n > 0 && historySize_.width > 0 && echo_[0].Exists()) {
    float age[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
      const int slot = EchoSlot(echoWrite_, n, i);
      pass.Bind(main, kEchoSamplers[i], static_cast<GLuint>(kUnitEchoFirst + i),
                echo_[slot].texture);
      // Held at 0 or above, in case host time is earlier than the capture.
      age[i] = static_cast<float>(std::max(0.0, hostTime - echoTime_[slot]));
    }
    glUniform4f(main.Uniform("echoAge"), age[0], age[1], age[2], age[3]);
    main.SetInt("echoCount", n);
  }
  if (settings_.state && stateSize_.width > 0 && stateTargets_.Exists()) {
    pass.Bind(main, "stateTex", kUnitState, stateTargets_.Newest().texture);
    Texel(main, "stateTexel", stateSize_);
    main.Set("stateDt", stateDt_);
  }
  if (settings_.pre && preSize_.width > 0 && preTarget_.Exists()) {
    pass.Bind(main, "preTex", kUnitPre, preTarget_.texture);
    Texel(main, "preTexel", preSize_);
  }
}

void MemoriesStage::Release() {
  copy_.Release();
  pre_.Release();
  state_.Release();
  for (RenderTarget& slot : echo_) slot.Release();
  preTarget_.Release();
  stateTargets_.Release();
  // Empty sizes make the next run create its targets again, which also forces the echo refill and
  // the state reset.
  historySize_ = Size{};
  preSize_ = Size{};
  stateSize_ = Size{};
  echoWrite_ = 0;
  RestartClocks();
}

}  // namespace zul
