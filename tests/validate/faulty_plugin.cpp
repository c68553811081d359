// A small FFGL 2 effect written straight against the ABI, built once per fault it can plant
// (ZUL_FAULT, below) so that the validator's tests can show each group catching its fault.
// Without a fault it is a well-behaved effect: it fills the host's framebuffer with a
// premultiplied grey whose strength is its Level parameter.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kit/ffgl.h"

// The faults, in the order of tests/validate/fixtures.json (which gives each the verdict the
// validator must reach): 0 none; 1 leaves a program bound; 2 writes straight alpha; 3 crashes on
// a value above its range; 4 leaks a texture per frame; 5 hangs at odd widths; 6 leaves the
// viewport changed; 7 declares a default outside its range; 8 stalls for 300 ms on the frame
// after its Mode changes (as a program compiled on first use does on a hardware driver);
// 9 makes an input-sized texture on every press of its Pulse event and keeps it past
// DEINSTANTIATE_GL (glDeleteTextures with a count of 0); 10 sets the viewport RESIZE gave it on
// every frame (no fault: a host whose framebuffer follows RESIZE sees its own viewport);
// 11 writes straight alpha on every frame and, from an instance's 30th frame on, NaN;
// 12 fails INSTANTIATE_GL on a shader that does not compile, its compiler text sent to the
// host's log; 13 throws in INITIALISE_V2 (past plugMain: the host aborts); 14 takes NaN and
// infinities as they come and gives NaN out (robustness only); 15 gives no display text.
#ifndef ZUL_FAULT
#define ZUL_FAULT 0
#endif

namespace {

enum Fault {
  kNone,
  kProgramBound,
  kStraightAlpha,
  kCrashAboveRange,
  kTextureLeak,
  kHangAtOddWidth,
  kViewportLeft,
  kDefaultOutsideRange,
  kStallOnModeChange,
  kLeakPerEvent,
  kViewportFromResize,
  kStraightAlphaThenNan,
  kShaderError,
  kThrowInInitialise,
  kNanInNanOut,
  kNoDisplayText
};
constexpr Fault kFault = static_cast<Fault>(ZUL_FAULT);

struct Param {
  const char* name;
  uint32_t type;
  float defaultValue, min, max;
};
constexpr float kLevelDefault = kFault == kDefaultOutsideRange ? 1.5f : 0.5f;
const Param kParams[] = {{"Level", ff::kParamStandard, kLevelDefault, 0.0f, 1.0f},
                         {"Mode", ff::kParamOption, 0.0f, 0.0f, 1.0f},
                         {"Flip", ff::kParamBoolean, 0.0f, 0.0f, 1.0f},
                         {"Pulse", ff::kParamEvent, 0.0f, 0.0f, 1.0f}};
// Only the event-leak build has the event.
constexpr uint32_t kParamCount = kFault == kLeakPerEvent ? 4 : 3;
const char* const kModeNames[] = {"Soft", "Hard"};

struct Instance {
  ff::Viewport viewport{0, 0, 0, 0};
  float values[4] = {kLevelDefault, 0.0f, 0.0f, 0.0f};
  bool pressed = false;  // Pulse went from 0 to 1 since the last frame
  int frames = 0;
  GLuint program = 0;
  // Texture names are recorded here by fault 4, one a frame, and are not deleted, not even in
  // Deinstantiate.
  std::vector<GLuint> leaked;
  // The Mode that the previous Process call saw. It starts at Mode's default, so a first frame
  // stalls under fault 8 only if Mode was set beforehand.
  float lastMode = 0.0f;
  // Backs the pointer returned for kGetParameterDisplay, so it has to outlive the call. The next
  // display query on the same instance overwrites it.
  char display[32] = {};
};
// Owns the live instances. The host's handle is the raw address of an Instance, and holding each
// through a unique_ptr keeps that address fixed when the vector grows.
std::vector<std::unique_ptr<Instance>>& Instances() {
  static std::vector<std::unique_ptr<Instance>> all;
  return all;
}
// Compares addresses without dereferencing the handle, so a null handle or one already
// deinstantiated gives nullptr instead of a read through a dead pointer.
Instance* Find(void* handle) {
  for (auto& i : Instances()) {
    if (i.get() == handle) return i.get();
  }
  return nullptr;
}

ff::Mixed Uint(uint32_t v) {
  ff::Mixed m;
  // Clearing the pointer first zeroes the bytes that the 32-bit integer does not cover where
  // pointers are 64 bits wide.
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}
ff::Mixed Pointer(const void* p) {
  ff::Mixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}
const ff::Mixed kOk = Uint(ff::kSuccess);
const ff::Mixed kFailed = Uint(ff::kFail);

ff::PluginInfo MakeInfo() {
  ff::PluginInfo info{};
  info.APIMajorVersion = 2;
  info.APIMinorVersion = 1;
  char id[5];
  std::snprintf(id, sizeof id, "ZV%02d", static_cast<int>(kFault));
  std::memcpy(info.PluginUniqueID, id, 4);
  std::strncpy(info.PluginName, "Zul Faulty", sizeof info.PluginName);
  info.PluginType = ff::kTypeEffect;
  return info;
}
const ff::PluginInfo kInfo = MakeInfo();
const ff::PluginExtendedInfo kExtendedInfo = {
    1, 0, "Planted faults for the validator's tests", "Zul Ripple tests", 0, nullptr};

ff::LogFn hostLog = nullptr;

void Log(const std::string& line) {
  if (hostLog == nullptr) return;
  std::string copy = line;
  hostLog(&copy[0]);
}

// The compiler's text for a fragment shader that uses a name it never declares.
bool CompileBrokenShader() {
  const char* text = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(undeclaredLevel); }\n";
  const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  glDeleteShader(shader);
  if (!ok) Log(std::string("Zul Faulty: the fragment shader does not compile: ") + log);
  return ok != 0;
}

[[noreturn]] void ThrowFromInitialise() {
  throw std::runtime_error("Zul Faulty: no configuration");
}

GLuint MakeProgram() {
  const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  const char* fragment = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(0.0); }\n";
  const GLuint program = glCreateProgram();
  const GLenum kinds[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  const char* texts[] = {vertex, fragment};
  for (int i = 0; i < 2; ++i) {
    const GLuint shader = glCreateShader(kinds[i]);
    glShaderSource(shader, 1, &texts[i], nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    // An attached shader is only marked for deletion here. GL frees it along with the program, so
    // Deinstantiate needs to delete nothing but the program.
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  return program;
}

ff::Mixed Instantiate(const ff::Viewport* viewport) {
  if (viewport == nullptr) return kFailed;
  glewExperimental = GL_TRUE;
  const GLenum loaded = glewInit();
  // Under an EGL context Debian's GLX-built GLEW loads every entry point and then reports
  // that there is no GLX display.
  if (loaded != GLEW_OK && loaded != 4) return kFailed;
  if (kFault == kShaderError && !CompileBrokenShader()) return kFailed;
  auto instance = std::make_unique<Instance>();
  instance->viewport = *viewport;
  if (kFault == kProgramBound) instance->program = MakeProgram();
  Instances().push_back(std::move(instance));
  return Pointer(Instances().back().get());
}

ff::Mixed Deinstantiate(Instance* instance) {
  if (instance->program != 0) glDeleteProgram(instance->program);
  // The leaking builds forget their textures here too; the event-leak build by a count of 0.
  if (kFault == kLeakPerEvent && !instance->leaked.empty())
    glDeleteTextures(0, instance->leaked.data());
  auto& all = Instances();
  all.erase(std::remove_if(
                all.begin(), all.end(),
                [instance](const std::unique_ptr<Instance>& i) { return i.get() == instance; }),
            all.end());
  return kOk;
}

ff::Mixed Process(Instance* instance, const ff::ProcessOpenGL* frame) {
  if (frame == nullptr) return kFailed;
  if (kFault == kHangAtOddWidth && (instance->viewport.width & 1u) != 0) {
    volatile unsigned spin = 0;
    for (;;) spin = spin + 1;
  }
  if (kFault == kStallOnModeChange && instance->values[1] != instance->lastMode) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  instance->lastMode = instance->values[1];
  if (kFault == kLeakPerEvent && instance->pressed && frame->numInputTextures > 0 &&
      frame->inputTextures != nullptr && frame->inputTextures[0] != nullptr) {
    instance->pressed = false;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(frame->inputTextures[0]->Width),
                 static_cast<GLsizei>(frame->inputTextures[0]->Height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    instance->leaked.push_back(texture);
  }
  ++instance->frames;
  glBindFramebuffer(GL_FRAMEBUFFER, frame->HostFBO);
  if (kFault == kViewportFromResize) {
    glViewport(static_cast<GLint>(instance->viewport.x), static_cast<GLint>(instance->viewport.y),
               static_cast<GLsizei>(instance->viewport.width),
               static_cast<GLsizei>(instance->viewport.height));
  }
  const float level = instance->values[0];
  const float alpha = 0.25f + 0.5f * level;
  if (kFault == kStraightAlphaThenNan && instance->frames >= 30) {
    const float nan = std::nanf("");
    glClearColor(nan, nan, nan, nan);
  } else if (kFault == kStraightAlpha || kFault == kStraightAlphaThenNan) {
    glClearColor(1.0f, 0.8f, 0.6f, alpha);
  } else {
    glClearColor(0.5f * alpha, 0.4f * alpha, 0.3f * alpha, alpha);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  if (kFault == kProgramBound) glUseProgram(instance->program);
  if (kFault == kTextureLeak) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    instance->leaked.push_back(texture);
  }
  if (kFault == kViewportLeft) glViewport(0, 0, 1, 1);
  return kOk;
}

ff::Mixed SetParameter(Instance* instance, const ff::SetParameterRecord* record) {
  if (record == nullptr || record->ParameterNumber >= kParamCount) return kFailed;
  const Param& p = kParams[record->ParameterNumber];
  const float value = ff::BitsFloat(record->NewParameterValue.UIntValue);
  if (kFault == kCrashAboveRange && value > p.max) {
    // A table indexed by the value, without a check: far outside it.
    volatile uintptr_t wild = 16;
    *reinterpret_cast<volatile int*>(wild) = 1;
  }
  if (kFault == kNanInNanOut && !std::isfinite(value)) {
    instance->values[record->ParameterNumber] = value;  // taken as it comes
    return kOk;
  }
  if (!std::isfinite(value)) return kFailed;
  const float stored = std::min(p.max, std::max(p.min, value));
  if (record->ParameterNumber == 3 && stored != 0.0f && instance->values[3] == 0.0f) {
    instance->pressed = true;
  }
  instance->values[record->ParameterNumber] = stored;
  return kOk;
}

// Copies a name into a host's buffer (at most maxToWrite bytes, no NUL added when it is full).
ff::Mixed CopyName(const ff::GetStringRecord* record, const char* text) {
  if (record == nullptr || record->address == nullptr || record->maxToWrite == 0) return kFailed;
  // The count includes the NUL: "Level" takes 6 bytes in a large enough buffer, while a limit of 3
  // copies "Lev" alone.
  const size_t n = std::min<size_t>(std::strlen(text) + 1, record->maxToWrite);
  std::memcpy(record->address, text, n);
  return kOk;
}

// noexcept: a throw inside ends the process, as one that escapes a plug-in does in most hosts.
ff::Mixed Dispatch(uint32_t code, ff::Mixed input, void* handle) noexcept {
  Instance* instance = Find(handle);
  const uint32_t index = input.UIntValue;
  switch (code) {
    case ff::kGetInfo:
      return Pointer(&kInfo);
    case ff::kGetExtendedInfo:
      return Pointer(&kExtendedInfo);
    case ff::kInitialiseV2:
      if (kFault == kThrowInInitialise) ThrowFromInitialise();
      return kOk;
    case ff::kDeinitialise:
      return kOk;
    case ff::kGetPluginCaps:
      if (index == ff::kCapMinInputFrames || index == ff::kCapMaxInputFrames) return Uint(1);
      return Uint(index == ff::kCapSetTime ? ff::kTrue : ff::kFalse);
    case ff::kGetPluginShortName:
      return Pointer("Faulty");
    case ff::kGetNumParameters:
      return Uint(kParamCount);
    case ff::kGetParameterName:
      return index < kParamCount ? Pointer(kParams[index].name) : kFailed;
    case ff::kGetParameterType:
      return index < kParamCount ? Uint(kParams[index].type) : kFailed;
    case ff::kGetParameterDefault:
      return index < kParamCount ? Uint(ff::FloatBits(kParams[index].defaultValue)) : kFailed;
    case ff::kGetParameterUsage:
      return index < kParamCount ? Uint(ff::kUsageStandard) : kFailed;
    case ff::kGetRange: {
      auto* r = static_cast<ff::RangeRecord*>(input.PointerValue);
      if (r == nullptr || r->parameterNumber >= kParamCount) return kFailed;
      r->min = kParams[r->parameterNumber].min;
      r->max = kParams[r->parameterNumber].max;
      return kOk;
    }
    case ff::kGetNumParameterElements:
      return Uint(index == 1 ? 2u : 0u);
    case ff::kGetParameterElementName:
    case ff::kGetParameterElementValue: {
      const auto* e = static_cast<const ff::ElementRecord*>(input.PointerValue);
      if (e == nullptr || e->ParameterNumber != 1 || e->ElementNumber > 1) return kFailed;
      if (code == ff::kGetParameterElementName) return Pointer(kModeNames[e->ElementNumber]);
      return Uint(ff::FloatBits(static_cast<float>(e->ElementNumber)));
    }
    case ff::kGetParamGroup: {
      const auto* r = static_cast<const ff::GetStringRecord*>(input.PointerValue);
      return r != nullptr && r->parameterNumber < kParamCount ? CopyName(r, "") : kFailed;
    }
    case ff::kInstantiateGL:
      return Instantiate(static_cast<const ff::Viewport*>(input.PointerValue));
    default:
      break;
  }
  if (instance == nullptr) return kFailed;
  switch (code) {
    case ff::kDeinstantiateGL:
      return Deinstantiate(instance);
    case ff::kProcessOpenGL:
      return Process(instance, static_cast<const ff::ProcessOpenGL*>(input.PointerValue));
    case ff::kSetParameter:
      return SetParameter(instance, static_cast<const ff::SetParameterRecord*>(input.PointerValue));
    case ff::kGetParameter:
      return index < kParamCount ? Uint(ff::FloatBits(instance->values[index])) : kFailed;
    case ff::kGetParameterDisplay:
      if (index >= kParamCount) return kFailed;
      if (kFault == kNoDisplayText) return Pointer("");
      std::snprintf(instance->display, sizeof instance->display, "%.2f",
                    static_cast<double>(instance->values[index]));
      return Pointer(instance->display);
    case ff::kGetParamDisplayName: {
      const auto* r = static_cast<const ff::GetStringRecord*>(input.PointerValue);
      return r != nullptr && r->parameterNumber < kParamCount
                 ? CopyName(r, kParams[r->parameterNumber].name)
                 : kFailed;
    }
    case ff::kResize: {
      const auto* v = static_cast<const ff::Viewport*>(input.PointerValue);
      if (v == nullptr) return kFailed;
      instance->viewport = *v;
      return kOk;
    }
    case ff::kGetInputStatus:
      return index == 0 ? Uint(ff::kInputInUse) : kFailed;
    case ff::kSetTime:
      return input.PointerValue != nullptr ? kOk : kFailed;
    case ff::kSetBeatInfo:
    case ff::kSetHostInfo:
    case ff::kSetSampleRate:
    case ff::kConnect:
    case ff::kDisconnect:
      return kOk;
    default:
      return kFailed;
  }
}

}  // namespace

FF_EXPORT ff::Mixed plugMain(uint32_t code, ff::Mixed input, void* instance) {
  return Dispatch(code, input, instance);
}

FF_EXPORT void SetLogCallback(ff::LogFn log) {
  hostLog = log;
}
