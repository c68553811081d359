/*
 * Host calls between frames only store values here, such as time, beat and host names, and the
 * next frame reads them. A frame advances the clock first. For an effect it then binds the
 * program, sends the uniforms, and runs the update and render hooks. The shader header and the
 * uniform sender both walk the same parameter list, so their types must agree.
 */
#include "kit/plugin.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/gl.h"

namespace kit {

Plugin::Plugin() { clock_.startNs = platform::MonotonicNs(); }

Plugin::~Plugin() = default;

ff::Result Plugin::InitGL(const ff::Viewport& viewport) {
  viewport_ = viewport;
  return OnGLInit();
}

ff::Result Plugin::DeInitGL() {
  Clean();
  return ff::kSuccess;
}

ff::Result Plugin::ProcessOpenGL(const ff::ProcessOpenGL& frame) {
  AdvanceClock(platform::MonotonicNs());
  Update();
  return Render(frame);
}

ff::Result Plugin::Render(const ff::ProcessOpenGL&) { return ff::kSuccess; }

bool Plugin::SetHostTime(double hostValue) {
  if (!hostTime_.Take(hostValue)) return false;
  // Both fields are copied even while the unit is undecided: at 30 frames a second the first three
  // values leave 0 and false here, and the fourth, giving the third forward step, makes the time
  // known.
  clock_.hostTime = hostTime_.Seconds();
  clock_.hostTimeKnown = hostTime_.Known();
  return true;
}

void Plugin::FixHostTimeUnit(HostTimeUnit unit) {
  hostTime_.FixUnit(unit);
  // Fixing the unit can make a time that has already arrived known, so the clock is refreshed
  // without waiting for the next one.
  clock_.hostTime = hostTime_.Seconds();
  clock_.hostTimeKnown = hostTime_.Known();
}

bool Plugin::SetBeat(float bpm, float barPhase) {
  // Both are checked before either is stored, so tempo and phase never come from different calls.
  if (!std::isfinite(bpm) || !std::isfinite(barPhase)) return false;
  bpm_ = bpm;
  barPhase_ = barPhase;
  return true;
}

void Plugin::SetHostInfo(const char* name, const char* version) {
  hostName_ = name ? name : "";
  hostVersion_ = version ? version : "";
}

const char* Plugin::DisplayText(uint32_t index) {
  const Param* p = params_.At(index);
  if (p == nullptr) return nullptr;
  displayText_ = p->DisplayValue();
  return displayText_.c_str();
}

std::string KitShaderHeader(const ParamList& params) {
  std::string h =
      "#version 410 core\n"
      "out vec4 fragColor;\n"
      "uniform vec2 resolution;\n"
      "uniform float time;\n"
      "uniform float deltaTime;\n"
      "uniform int frame;\n"
      "uniform float bpm;\n"
      "uniform float phase;\n"
      "in vec2 i_uv;\n"
      "uniform sampler2D inputTexture;\n";
  for (const Param& p : params.All()) {
    // Options are declared float too and carry their index: the third label arrives as 2.0.
    h += p.kind == ParamKind::Boolean ? "uniform bool " : "uniform float ";
    h += p.name;
    h += ";\n";
  }
  return h;
}

Effect::Effect() = default;
Effect::~Effect() = default;

std::string Effect::ProgramHeader() const { return KitShaderHeader(Params()); }

ff::Result Effect::InitGL(const ff::Viewport& viewport) {
  viewport_ = viewport;
  // Parameters must be added before this point, since their uniform lines are compiled in. A
  // failure here or below leaves earlier objects held; Instantiate then calls DeInitGL.
  if (!mainShader_.Compile(kEffectVertexShader, ProgramHeader() + fragmentCode_)) {
    return ff::kFail;
  }
  if (!quad_.Initialise()) return ff::kFail;
  if (!inputSampler_.Create()) return ff::kFail;
  return OnGLInit();
}

ff::Result Effect::DeInitGL() {
  mainShader_.Release();
  quad_.Release();
  inputSampler_.Release();
  // The hook runs last, when the kit's own shader, quad and sampler are already released.
  Clean();
  return ff::kSuccess;
}

void Effect::SendKitUniforms(const Shader& program) const {
  program.Set("time", clock_.time);
  program.Set("deltaTime", clock_.deltaTime);
  program.SetInt("frame", clock_.frame);
  // At least one pixel each way: shaders divide by `resolution`, and a host may send a
  // viewport of zero width or height.
  program.Set("resolution", static_cast<float>(std::max(1u, viewport_.width)),
              static_cast<float>(std::max(1u, viewport_.height)));
  program.Set("bpm", Bpm());
  program.Set("phase", BarPhase());
  for (const Param& p : Params().All()) {
    if (p.kind == ParamKind::Boolean) {
      program.SetInt(p.name.c_str(), p.value > 0.5f ? 1 : 0);
    } else {
      program.Set(p.name.c_str(), p.value);
    }
  }
}

ff::Result Effect::ProcessOpenGL(const ff::ProcessOpenGL& frame) {
  AdvanceClock(platform::MonotonicNs());
  if (!mainShader_.Exists()) return ff::kFail;
  mainShader_.Use();
  SendKitUniforms(mainShader_);
  // Uniforms have already gone out, so a parameter changed in this hook reaches the shader next
  // frame unless the hook sends it itself; the program is still bound for that.
  Update();
  const ff::Result result = Render(frame);
  glUseProgram(0);
  return result;
}

}  // namespace kit
