/*
 * Drives one plug-in handle through its life by forwarding to the PluginLibrary, while keeping the
 * GL state and the checker's expected state in step. Create sets the default framebuffer and
 * viewport and obtains the handle, Process switches to the output framebuffer and back, and
 * Deinstantiate gives the handle up. The parameter table is read on first need and shared by
 * lookup by name and event polling. Deinstantiate has to come before destruction, because the
 * destructor only reports a handle that is still held.
 */
#include "tools/host/instance.h"

#include <cmath>
#include <cstdio>

namespace zulhost {

float BarPhase(double seconds, double bpm) {
  // Written as a negation so that a NaN tempo gives phase 0 too.
  if (!(bpm > 0.0)) return 0.0f;
  // Four beats make a bar: 3 seconds at 120 bpm are 6 beats or 1.5 bars, so the phase is 0.5.
  const double bars = seconds * bpm / 60.0 / 4.0;
  double phase = bars - std::floor(bars);
  // For a tiny negative time the subtraction can round up to exactly 1.0, which is the start of a
  // bar again.
  if (phase >= 1.0) phase = 0.0;
  return static_cast<float>(phase);
}

std::unique_ptr<Instance> Instance::Create(PluginLibrary* library, const ff::Viewport& viewport,
                                           ContractChecker* checker, std::string* error) {
  std::unique_ptr<Instance> inst(new Instance());
  inst->library_ = library;
  inst->checker_ = checker;
  inst->viewport_ = viewport;
  // Attached before Instantiate, so that the checker sees that call as well.
  if (checker) library->SetObserver(checker);
  // The host's framebuffer is the default one outside PROCESS_OPENGL.
  inst->Expect(0, viewport);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
             static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
  inst->handle_ = library->Instantiate(viewport);
  if (!inst->handle_) {
    *error = library->path() + ": INSTANTIATE_GL failed";
    // handle_ is still null, so destroying inst prints no message. The checker stays attached to
    // the library on this path too.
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
  // A separate flag, rather than an empty params_, marks the table as read, so a plug-in without
  // parameters is not asked again.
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
  // Text is sent unparsed; only the file extension is checked, and an empty message means it is
  // acceptable.
  if (IsTextType(p.type)) {
    *error = CheckFileExtension(p, value);
    if (!error->empty()) return false;
    if (!library_->SetParameterText(handle_, p.index, value.c_str())) {
      *error = "SET_PARAMETER failed for " + p.name;
      return false;
    }
    return true;
  }
  float v = 0.0f;
  if (!ParseParameterValue(p, value, &v, error)) return false;
  // ClampToRange may change v; the text it returns is only a warning, so the value is sent either
  // way.
  const std::string clamped = ClampToRange(p, value, &v);
  if (!clamped.empty()) std::fprintf(stderr, "zulhost: warning: %s\n", clamped.c_str());
  if (!SetParameter(p.index, v)) {
    *error = "SET_PARAMETER failed for " + p.name + " = " + value;
    return false;
  }
  // Recorded only after the plug-in took the value. Two presses before a release store the index
  // twice, and 0 is then sent twice.
  if (p.type == ff::kParamEvent && v != 0.0f) pressed_.push_back(p.index);
  return true;
}

bool Instance::ReleaseEvents() {
  bool ok = true;
  // SetParameter stands before `&& ok` so that one failed release does not skip the others. The
  // list is cleared even then, so a failure is not retried.
  for (uint32_t index : pressed_) ok = SetParameter(index, 0.0f) && ok;
  pressed_.clear();
  return ok;
}

bool Instance::PollParameterEvents(std::vector<std::string>* changes) {
  // Bounded: a plug-in that reports events forever cannot hold the host here.
  constexpr uint32_t kRoom = 64;
  // Sixteen rounds asking for 64 events each make 1024 per call; reaching that limit still returns
  // true.
  for (int round = 0; round < 16; ++round) {
    std::vector<ff::ParamEventRecord> events;
    if (!library_->ParameterEvents(handle_, kRoom, &events)) return false;
    // The table is read only once there is something to update (not inside a timed frame).
    if (!events.empty()) Parameters();
    for (const ff::ParamEventRecord& e : events) {
      // The number indexes the table directly, so it must be checked before the entry is touched.
      if (e.ParameterNumber >= params_.size()) {
        changes->push_back("event for parameter " + std::to_string(e.ParameterNumber) +
                           ", which does not exist");
        continue;
      }
      ParameterInfo& p = params_[e.ParameterNumber];
      // The flags are tested one by one because a single record can carry several, each adding its
      // own line to *changes.
      if (e.eventFlags & ff::kEventValue) {
        const std::string value = IsTextType(p.type)
                                      ? "\"" + library_->ParameterText(handle_, p.index) + "\""
                                      : FormatFloat(GetParameter(p.index));
        changes->push_back(p.name + ": value " + value + " (display \"" +
                           library_->ParameterDisplay(handle_, p.index) + "\")");
      }
      if (e.eventFlags & ff::kEventDisplayName) {
        p.displayName = library_->ParameterDisplayName(handle_, p.index);
        changes->push_back(p.name + ": display name " + p.displayName);
      }
      if (e.eventFlags & ff::kEventVisibility) {
        const bool visible = library_->ParameterVisible(handle_, p.index);
        changes->push_back(p.name + (visible ? ": shown" : ": hidden"));
      }
      if (e.eventFlags & ff::kEventElements) changes->push_back(p.name + ": options changed");
    }
    // A batch that did not fill the room means nothing more is waiting; exactly 64 events lead to
    // another round.
    if (events.size() < kRoom) return true;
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
  // Stored even if the plug-in then refuses the size, as Process and Deinstantiate set this
  // viewport again.
  viewport_ = viewport;
  Expect(0, viewport);
  glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
             static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
  return library_->Resize(handle_, viewport);
}

bool Instance::Process(const std::vector<ff::TextureRecord>& inputs, const HostFramebuffer& output,
                       std::string* error) {
  // Bind comes first so that Clear works on the output and not on framebuffer 0.
  output.Bind();
  output.Clear();
  Expect(output.fbo(), output.viewport());
  // The plug-in gets pointers it may not keep; copies keep the caller's records untouched.
  std::vector<ff::TextureRecord> textures(inputs);
  std::vector<ff::TextureRecord*> pointers;
  // Addresses are taken only once `textures` has its final size, since growing the vector would
  // invalidate them.
  for (ff::TextureRecord& t : textures) pointers.push_back(&t);
  ff::ProcessOpenGL frame;
  frame.numInputTextures = static_cast<uint32_t>(pointers.size());
  frame.inputTextures = pointers.empty() ? nullptr : pointers.data();
  frame.HostFBO = output.fbo();
  // The result is kept rather than returned at once, so that the framebuffer and viewport are put
  // back after a failure too.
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
  // Cleared even when the call failed: a second call then returns true and the destructor stays
  // silent.
  handle_ = nullptr;
  return ok;
}

}  // namespace zulhost
