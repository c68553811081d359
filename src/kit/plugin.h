// The kit's plug-in classes. `Plugin` holds what every instance shares with the host (parameters,
// viewport, time, beat, host information, the frame clock); `Effect` adds the shader-driven frame:
// a main program built from the kit header plus the effect's fragment code, the screen quad, and
// the per-frame uniforms. plugMain (plug_main.cpp) drives both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/clock_state.h"
#include "kit/ffgl.h"
#include "kit/gl_state.h"
#include "kit/host_time.h"
#include "kit/params.h"
#include "kit/screen_quad.h"
#include "kit/shader.h"
#include "platform/context.h"

namespace kit {

class Plugin {
 public:
  Plugin();
  virtual ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Entry operations, called by plugMain.
  virtual ff::Result InitGL(const ff::Viewport& viewport);
  virtual ff::Result DeInitGL();
  virtual ff::Result ProcessOpenGL(const ff::ProcessOpenGL& frame);

  // The GL context the instance belongs to: the one current at its instantiation. Its GL
  // objects live there and no GL call of the instance goes anywhere else. Null when the
  // platform cannot tell which context is current; then every context counts as its own.
  void AdoptContext(platform::ContextKey context) { context_ = context; }
  platform::ContextKey OwnContext() const { return context_; }
  bool InOwnContext() const {
    return context_ == nullptr || platform::CurrentContext() == context_;
  }
  // True the first time the instance is called away from its own context, so that the kit
  // logs that once rather than every frame.
  bool FirstForeignCall() {
    const bool first = !foreignCallSeen_;
    foreignCallSeen_ = true;
    return first;
  }
  // Released away from its context: lets go of every GL name without a GL call (they belong to
  // a context that is not current, or gone) and of what process-wide bookkeeping holds for it.
  virtual void ForgetGL() {}

  ParamList& Params() { return params_; }
  const ParamList& Params() const { return params_; }
  bool SetParam(uint32_t index, float value) { return params_.Set(index, value); }
  float ParamValueOr(const std::string& name, float fallback) const {
    return params_.ValueOr(name, fallback);
  }

  // The time as the host sent it (SET_TIME), in its own unit. False for a value that is no time
  // (host_time.h), which is ignored.
  bool SetHostTime(double hostValue);
  // For callers in the same process that know the unit of the times they send.
  void FixHostTimeUnit(HostTimeUnit unit);
  // False when either value is not finite; both old values are kept then.
  bool SetBeat(float bpm, float barPhase);
  void SetHostInfo(const char* name, const char* version);
  void SetSampleRate(uint32_t rate) { sampleRate_ = rate; }
  void Resize(const ff::Viewport& viewport) { viewport_ = viewport; }

  uint32_t MinInputs() const { return minInputs_; }
  uint32_t MaxInputs() const { return maxInputs_; }
  const ff::Viewport& KitViewport() const { return viewport_; }
  const ClockState& Clock() const { return clock_; }
  float Bpm() const { return bpm_; }
  float BarPhase() const { return barPhase_; }
  // The host's time in seconds, and whether it is known yet (frames before it behave as the
  // first frame of a host that sends no time).
  double HostTime() const { return clock_.hostTime; }
  bool HostTimeKnown() const { return clock_.hostTimeKnown; }

  // Text kept for GET_PARAMETER_DISPLAY; valid until the next call.
  const char* DisplayText(uint32_t index);

 protected:
  void SetInputCounts(uint32_t minInputs, uint32_t maxInputs) {
    minInputs_ = minInputs;
    maxInputs_ = maxInputs;
  }
  uint32_t AddRangeParam(const std::string& name, float def, float lo, float hi) {
    return params_.AddRange(name, def, lo, hi);
  }
  uint32_t AddOptionParam(const std::string& name, const std::vector<std::string>& labels,
                          uint32_t defaultIndex) {
    return params_.AddOption(name, labels, defaultIndex);
  }
  uint32_t AddBoolParam(const std::string& name, bool def) { return params_.AddBoolean(name, def); }
  // The parameters added from now on are shown under this heading.
  void BeginParamGroup(const std::string& group) { params_.BeginGroup(group); }

  // The kit's virtual hooks. The GL initialisation hook runs after the kit's own GL set-up;
  // the clean hook at GL de-initialisation, with the context current.
  virtual ff::Result OnGLInit() { return ff::kSuccess; }
  // Advances the frame clock at the start of every frame, before any uniform is sent. The kit
  // only counts frames; a plug-in whose shaders read `time` and `deltaTime` says how they move.
  virtual void AdvanceClock(int64_t /*nowNs*/) {
    clock_.frame = static_cast<int32_t>(static_cast<uint32_t>(clock_.frame) + 1u);
  }
  virtual void Update() {}
  virtual ff::Result Render(const ff::ProcessOpenGL& frame);
  virtual void Clean() {}

  ClockState clock_;
  ff::Viewport viewport_{0, 0, 0, 0};

 private:
  ParamList params_;
  HostTimeReader hostTime_;
  uint32_t minInputs_ = 1;
  uint32_t maxInputs_ = 1;
  float bpm_ = 120.0f;
  float barPhase_ = 0.0f;
  uint32_t sampleRate_ = 0;
  std::string hostName_;
  std::string hostVersion_;
  std::string displayText_;
  platform::ContextKey context_ = nullptr;
  bool foreignCallSeen_ = false;
};

// A plug-in whose frame is one fragment program. Before compiling it puts ahead of the effect's
// fragment code the kit header and one uniform line per parameter.
class Effect : public Plugin {
 public:
  Effect();
  ~Effect() override;

  ff::Result InitGL(const ff::Viewport& viewport) override;
  ff::Result DeInitGL() override;
  ff::Result ProcessOpenGL(const ff::ProcessOpenGL& frame) override;

  const std::string& FragmentCode() const { return fragmentCode_; }
  // The sampler object the host's input is read through (kit::InputSampler), from GL
  // initialisation to the clean hook.
  GLuint InputSamplerId() const { return inputSampler_.Id(); }

 protected:
  void SetFragmentShader(std::string code) { fragmentCode_ = std::move(code); }
  // The kit header and parameter uniform lines that precede every effect program.
  std::string ProgramHeader() const;
  // Sends the kit's default uniforms (time, deltaTime, frame, resolution = kit viewport, bpm,
  // phase) and every parameter's uniform to `program`, which must be in use.
  void SendKitUniforms(const Shader& program) const;

  Shader mainShader_;
  ScreenQuad quad_;
  InputSampler inputSampler_;

 private:
  std::string fragmentCode_;
};

// "#version 410 core", the kit's outputs, inputs and default uniforms, then
// "uniform float <name>;" (or "uniform bool" for booleans) per parameter in index order.
std::string KitShaderHeader(const ParamList& params);

}  // namespace kit
