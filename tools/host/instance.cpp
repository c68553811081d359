#include "tools/host/instance.h"

#include <cmath>
#include <cstdio>

namespace zulhost {

float BarPhase(double seconds, double bpm) {
  if (!(bpm > 0.0)) return 0.0f;
  const double bars = seconds * bpm / 60.0 / 4.0;
  double phase = bars - std::floor(bars);
  if (phase >= 1.0) phase = 0.0;
  return static_cast<float>(phase);
}

std::unique_ptr<Instance> Instance::Create(PluginLibrary* library, const ff::Viewport& viewport,
                                           ContractChecker* checker, std::string* error) {
  std::unique_ptr<Instance> inst(new Instance());
  inst->library_ = library;
  inst->checker_ = checker;
  inst->viewport_ = viewport;
  if (checker) library->SetObserver(checker);
  // The host's framebuffer is the default one outside PROCESS_OPENGL.
  inst->Expect(0, viewport);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
             static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
  inst->handle_ = library->Instantiate(viewport);
  if (!inst->handle_) {
    *error = library->path() + ": INSTANTIATE_GL failed";
    return nullptr;
  }
  library->SetHostInfo(inst->handle_, "zulhost", "1.0");
  return inst;
}

Instance::~Instance() {
  if (handle_) {
    std::fprintf(stderr, "zulhost: an instance of %s was not deinstantiated\n",
                 library_->path().c_str());
  }
}

void Instance::Expect(GLuint framebuffer, const ff::Viewport& viewport) {
  if (!checker_) return;
  HostState s;
  s.framebuffer = framebuffer;
  s.viewport[0] = static_cast<GLint>(viewport.x);
  s.viewport[1] = static_cast<GLint>(viewport.y);
  s.viewport[2] = static_cast<GLint>(viewport.width);
  s.viewport[3] = static_cast<GLint>(viewport.height);
  checker_->SetExpected(s);
}

const std::vector<ParameterInfo>& Instance::Parameters() {
  if (!paramsRead_) {
    params_ = library_->Parameters(handle_);
    paramsRead_ = true;
  }
  return params_;
}

bool Instance::SetParameter(uint32_t index, float value) {
  return library_->SetParameter(handle_, index, value);
}

bool Instance::SetParameter(const std::string& name, const std::string& value, std::string* error) {
  const std::vector<ParameterInfo>& params = Parameters();
  const int index = FindParameter(params, name);
  if (index < 0) {
    *error = UnknownParameterMessage(params, name);
    return false;
  }
  const ParameterInfo& p = params[static_cast<size_t>(index)];
  if (IsTextType(p.type)) {
    if (!library_->SetParameterText(handle_, p.index, value.c_str())) {
      *error = "SET_PARAMETER failed for " + p.name;
      return false;
    }
    return true;
  }
  float v = 0.0f;
  if (!ParseParameterValue(p, value, &v, error)) return false;
  const std::string clamped = ClampToRange(p, value, &v);
  if (!clamped.empty()) std::fprintf(stderr, "zulhost: warning: %s\n", clamped.c_str());
  if (!SetParameter(p.index, v)) {
    *error = "SET_PARAMETER failed for " + p.name + " = " + value;
    return false;
  }
  return true;
}

float Instance::GetParameter(uint32_t index) {
  return library_->GetParameter(handle_, index);
}

bool Instance::SetTime(double hostTime) {
  return library_->SetTime(handle_, hostTime);
}

bool Instance::SetBeat(float bpm, float barPhase) {
  return library_->SetBeatInfo(handle_, bpm, barPhase);
}

bool Instance::Resize(const ff::Viewport& viewport) {
  viewport_ = viewport;
  Expect(0, viewport);
  glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
             static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
  return library_->Resize(handle_, viewport);
}

bool Instance::Process(const ff::TextureRecord* input, const HostFramebuffer& output,
                       std::string* error) {
  output.Bind();
  output.Clear();
  Expect(output.fbo(), output.viewport());
  ff::TextureRecord texture = input ? *input : ff::TextureRecord{0, 0, 0, 0, 0};
  ff::TextureRecord* textures[1] = {&texture};
  ff::ProcessOpenGL frame;
  frame.numInputTextures = input ? 1u : 0u;
  frame.inputTextures = input ? textures : nullptr;
  frame.HostFBO = output.fbo();
  const bool ok = library_->Process(handle_, &frame);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
             static_cast<GLsizei>(viewport_.width), static_cast<GLsizei>(viewport_.height));
  Expect(0, viewport_);
  if (!ok) *error = "PROCESS_OPENGL failed";
  return ok;
}

bool Instance::Deinstantiate() {
  if (!handle_) return true;
  Expect(0, viewport_);
  glViewport(static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
             static_cast<GLsizei>(viewport_.width), static_cast<GLsizei>(viewport_.height));
  const bool ok = library_->Deinstantiate(handle_);
  handle_ = nullptr;
  return ok;
}

}  // namespace zulhost
