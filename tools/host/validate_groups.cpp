#include "tools/host/validate_groups.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "tools/host/compositor.h"
#include "tools/host/environment.h"
#include "tools/host/gl_context.h"
#include "tools/host/gl_memory.h"
#include "tools/host/scenes.h"
#include "tools/host/session.h"

#if defined(_WIN32)
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <unistd.h>
#endif

namespace zulhost {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLeakWindow = 10;  // frames between two counts of the GL objects

// Even sides everywhere but in the group that tries odd ones, so that a fault at odd sizes
// shows in that group alone.
constexpr int kWidth = 160, kHeight = 90;

// Declared apart from its definition because GCC takes an attribute in this place only on a
// declaration. It has the compiler check the arguments by GNU rules, on Windows too.
std::string Format(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut at 1023 characters; vsnprintf keeps the closing null.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string Value(float v) {
  // Spelled out because printf's own text for these values can differ between platforms.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "+inf" : "-inf";
  // Nine significant digits are enough to give back the exact float.
  return Format("%.9g", static_cast<double>(v));
}

// The memory the process holds in RAM, in MiB, or 0 when the system does not tell. The second
// number in statm counts pages: 25600 pages of 4096 bytes give 100.
double ResidentMiB() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0.0;
  return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
#else
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  const bool read = f != nullptr && std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
  if (f != nullptr) std::fclose(f);
  return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                    (1024.0 * 1024.0)
              : 0.0;
#endif
}

// Live GL objects of the kinds a plug-in makes, found by probing names.
struct ObjectCount {
  int textures = 0, buffers = 0, programs = 0, framebuffers = 0, vertexArrays = 0,
      renderbuffers = 0;
  // Asks GL about one name after another, so it needs the context to be current and sees no names
  // beyond its bounds. Probing starts at 1 because 0 names no object. A framebuffer or vertex
  // array name that was generated but not yet bound does not count.
  static ObjectCount Now() {
    ObjectCount c;
    c.textures = static_cast<int>(LiveTextures(8192).size());
    c.buffers = static_cast<int>(LiveBuffers(8192).size());
    for (GLuint n = 1; n < 4096; ++n) {
      c.programs += glIsProgram(n) ? 1 : 0;
      c.framebuffers += glIsFramebuffer(n) ? 1 : 0;
      c.vertexArrays += glIsVertexArray(n) ? 1 : 0;
      c.renderbuffers += glIsRenderbuffer(n) ? 1 : 0;
    }
    return c;
  }
  // "3 textures, 1 program" more than `before`; empty when nothing grew.
  std::string GrowthSince(const ObjectCount& before) const {
    std::string out;
    auto add = [&out](int more, const char* what) {
      // A kind that shrank is left out and not set off against the others: one texture less and
      // two buffers more reads "2 buffers".
      if (more > 0) out += (out.empty() ? "" : ", ") + std::to_string(more) + " " + what;
    };
    add(textures - before.textures, "textures");
    add(buffers - before.buffers, "buffers");
    add(programs - before.programs, "programs");
    add(framebuffers - before.framebuffers, "framebuffers");
    add(vertexArrays - before.vertexArrays, "vertex arrays");
    add(renderbuffers - before.renderbuffers, "renderbuffers");
    return out;
  }
};

bool RangedType(uint32_t type);

// Why a host that keeps the FFGL rules would not send `v` to the parameter ("above its range
// 0..1"); empty when it may.
std::string OutsideRules(const ParameterInfo& p, float v) {
  if (std::isnan(v)) return "not a number";
  if (std::isinf(v)) return "infinite";
  if (p.type == ff::kParamOption && !p.optionValues.empty()) {
    std::string values;
    for (size_t e = 0; e < p.optionValues.size(); ++e) {
      if (p.optionValues[e] == v) return "";
      if (e < 6) values += (e == 0 ? "" : ", ") + Value(p.optionValues[e]);
    }
    if (p.optionValues.size() > 6) values += ", ...";
    return "outside its elements' values " + values;
  }
  if (p.type == ff::kParamBoolean || p.type == ff::kParamEvent) {
    return v == 0.0f || v == 1.0f ? "" : "neither 0 nor 1";
  }
  if (!RangedType(p.type)) return "";
  const std::string range = Value(p.min) + ".." + Value(p.max);
  if (v < p.min) return "below its range " + range;
  if (v > p.max) return "above its range " + range;
  return "";
}

// The host side of a group: one GL context, one session with the plug-in loaded, and every
// call it makes written into the journal and checked against the host contract.
class Host {
 public:
  Host(Journal* journal, const std::string& path, const ValidatePlan& plan)
      : j_(*journal), path_(path), plan_(plan) {}
  ~Host() {
    if (session_) {
      j_.Step("DEINSTANTIATE_GL every instance left, DEINITIALISE, unload");
      session_->Close();
      TakeSessionContractLines();
    }
    session_.reset();
    contract_.Uninstall();
    compositor_.Release();
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool Start() {
    std::string error;
    context_ = GlContext::Create(true, &error);
    if (!context_) {
      j_.Environment(EnvironmentSentence(ClassifyContextError(error), error));
      return false;
    }
    j_.Info("renderer: " + context_->Describe());
    const bool checked = plan_.Runs("contract.calls");
    if (checked) contract_.Install();
    // Until an instance says otherwise, the session's checker expects framebuffer 0 and a
    // viewport of 0 x 0 (EGL's surfaceless context starts so; a WGL window's does not).
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 0, 0);
    // Watched, not strict: the journal keeps every finding and the group goes on.
    session_ = std::make_unique<Session>(checked ? ContractCheck::kWatch : ContractCheck::kOff);
    j_.Step("load " + path_ + ", INITIALISE_V2");
    plugin_ = session_->Load(path_, &error, &j_);
    if (!plugin_) {
      j_.Fail(error);
      return false;
    }
    plugin_->library->SetObserver(&j_);
    if (checked) j_.CheckWith(&contract_, &session_->checker());
    return true;
  }

  const LoadedPlugin& plugin() const { return *plugin_; }
  PluginLibrary& library() const { return *plugin_->library; }
  Session& session() { return *session_; }
  // Effects and mixers give premultiplied output.
  bool premultiplied() const { return plugin_->identity.type != ff::kTypeSource; }

  Layer* Add(int width, int height) {
    j_.BreakingRules(false);
    j_.Step(Format("INSTANTIATE_GL %dx%d, SET_HOSTINFO", width, height));
    std::string error;
    Layer* layer = session_->Add(*plugin_, width, height, &error, true);
    j_.TakePluginLogLines();  // the session's checker, not the journal, saw INSTANTIATE_GL
    if (session_->checker().failures().size() > sessionSeen_) {
      RestoreHostState(session_->checker().expected());
    }
    TakeSessionContractLines();
    plugin_->library->SetObserver(&j_);  // the instance made the session's checker observer
    if (!layer) j_.Fail(Format("%dx%d: ", width, height) + error);
    return layer;
  }
  bool Remove(Layer* layer) {
    Judged(layer);
    j_.Step("DEINSTANTIATE_GL");
    const bool ok = session_->Remove(layer);
    if (!ok) Finding("DEINSTANTIATE_GL failed");
    breaking_.erase(layer);
    j_.BreakingRules(false);
    return ok;
  }
  // A failure of the group's own checks about `layer`'s last call: robustness when the host
  // has sent that instance something outside the FFGL rules.
  void Finding(const std::string& text) {
    if (j_.breakingRules()) {
      j_.Robustness(text);
    } else {
      j_.Fail(text);
    }
  }
  // Whether an instance was sent something outside the FFGL rules: from then on, for its whole
  // life (a plug-in may keep a NaN in its state), what it does is graded robustness.
  bool brokeRules(const Layer* layer) const { return breaking_.count(layer) != 0; }

  // The input of the following frames: the demo scene at `t` as a picture of width x height,
  // in a texture larger than the picture with `padded`. Every input the validator gives goes
  // through here. The layer has as many inputs as the plug-in's type and declared counts call
  // for: a source none, a mixer two; inputs after the first get the busy scene.
  bool Input(Layer* layer, int width, int height, bool padded, double t) {
    std::string error;
    // picture_ is drawn and uploaded for one input at a time, so a single buffer serves them all.
    for (size_t k = 0; k < layer->inputCount(); ++k) {
      RenderScene(k == 0 ? Scene::kDemo : Scene::kBusy, t, width, height, false, &picture_);
      if (!layer->UploadInput(k, picture_, padded, &error)) {
        j_.Fail("input upload: " + error);
        return false;
      }
    }
    if (layer->inputCount() == 0) return true;
    // Kept for the step line that Process writes. It describes the first input; with padding it
    // also gives the real texture size.
    inputText_ = padded ? Format("%dx%d in a %ux%u texture", width, height,
                                 layer->input().record().HardwareWidth,
                                 layer->input().record().HardwareHeight)
                        : Format("%dx%d", width, height);
    return true;
  }

  bool SetTime(Layer* layer, double hostValue, const char* unit) {
    Judged(layer);
    j_.Step(Format("SET_TIME %.9g (%s)", hostValue, unit));
    return layer->instance().SetTime(hostValue);
  }
  bool SetBeat(Layer* layer, float bpm, float phase) {
    Judged(layer);
    j_.Step("SET_BEATINFO bpm " + Value(bpm) + " bar phase " + Value(phase));
    return layer->instance().SetBeat(bpm, phase);
  }
  // The step says when the value lies outside what the FFGL rules let a host send, so that a
  // crash in the call says so too.
  bool SetParameter(Layer* layer, const ParameterInfo& p, float value) {
    const std::string outside = OutsideRules(p, value);
    if (!outside.empty()) breaking_.insert(layer);
    Judged(layer);
    j_.Step(Format("SET_PARAMETER %u (%s) = ", p.index, p.name.c_str()) + Value(value) +
            (outside.empty() ? "" : " (" + outside + ")"));
    return layer->instance().SetParameter(p.index, value);
  }

  // PROCESS_OPENGL with the input last given, and the output checked.
  bool Process(Layer* layer) {
    Judged(layer);
    const ff::Viewport v = layer->instance().viewport();
    j_.Step(Format("PROCESS_OPENGL viewport %ux%u, output %dx%d, input ", v.width, v.height,
                   layer->output().width(), layer->output().height()) +
            (layer->input().texture() != 0 ? inputText_ : std::string("none")));
    std::string error;
    const auto start = Clock::now();
    const bool ok = layer->FrameWithoutTime(&error);
    if (waitForFrames_) glFinish();
    lastFrameMs_ = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!ok) Finding("PROCESS_OPENGL failed (" + error + ")");
    if (plan_.Runs("contract.output")) CheckOutput(layer);
    return ok;
  }
  // How long the last PROCESS_OPENGL took, to the end of its GPU work when waiting is on.
  double lastFrameMs() const { return lastFrameMs_; }
  void WaitForFrames(bool wait) { waitForFrames_ = wait; }

  // A frame as a host sends it: time in milliseconds, beat at 120 bpm, the demo scene as input.
  bool Frame(Layer* layer, double seconds) {
    // The input is made as large as the instance's present viewport, so it follows a RESIZE. The
    // && chain below fixes the order of input, time, beat and drawing and stops at the first that
    // answers false. At 0.5 seconds the plug-in is sent SET_TIME 500.
    const ff::Viewport v = layer->instance().viewport();
    return Input(layer, static_cast<int>(v.width), static_cast<int>(v.height), false, seconds) &&
           SetTime(layer, seconds * 1000.0, "ms") &&
           SetBeat(layer, 120.0f, BarPhase(seconds, 120.0)) && Process(layer);
  }

  // The host's own drawing after a frame (compositor.h), then a wait for the GPU.
  void Composite(Layer* layer) {
    std::string error;
    // A failure here comes from the host's own drawing, so it is a warning rather than a failure.
    if (!compositor_.Draw(layer->output().texture(), &error)) j_.Warn("host drawing: " + error);
  }
  void ReleaseHostObjects() { compositor_.Release(); }

  void TakeSessionContractLines() {
    j_.TakeContractLines(session_->checker().failures(), &sessionSeen_);
  }

 private:
  void Judged(const Layer* layer) { j_.BreakingRules(brokeRules(layer)); }

  // Each output check has a budget of its own, so that one fault on every frame does not hide
  // another that shows later; each reports at most one pixel a frame.
  void CheckOutput(Layer* layer) {
    constexpr int kBudget = 12;  // findings per check: enough to show the fault
    if (notFinite_ >= kBudget && straight_ >= kBudget) return;
    std::vector<float> rgba;
    if (!layer->output().ReadFloats(&rgba)) return;
    const int w = layer->output().width();
    bool sawNotFinite = false, sawStraight = false;
    for (size_t i = 0; i + 3 < rgba.size() && !(sawNotFinite && sawStraight); i += 4) {
      const float* p = &rgba[i];
      const bool finite =
          std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]);
      const float most = std::max(p[0], std::max(p[1], p[2]));
      const bool colourFits = !premultiplied() || (finite && most <= p[3] + kPremultipliedSlack);
      if (finite && colourFits) continue;
      bool& saw = finite ? sawStraight : sawNotFinite;
      int& spent = finite ? straight_ : notFinite_;
      if (saw || spent >= kBudget) continue;
      saw = true;
      ++spent;
      const int x = static_cast<int>((i / 4) % static_cast<size_t>(w));
      const int y = static_cast<int>((i / 4) / static_cast<size_t>(w));
      j_.Output(Format("%s at pixel %d,%d (from the bottom): rgba %s %s %s %s",
                       finite ? "colour above alpha (straight alpha?)" : "not finite", x, y,
                       Value(p[0]).c_str(), Value(p[1]).c_str(), Value(p[2]).c_str(),
                       Value(p[3]).c_str()));
    }
  }

  Journal& j_;
  std::string path_;
  std::unique_ptr<GlContext> context_;
  ContractChecker contract_;
  std::unique_ptr<Session> session_;
  const LoadedPlugin* plugin_ = nullptr;
  size_t sessionSeen_ = 0;
  Compositor compositor_;
  Image picture_;
  std::string inputText_;
  double lastFrameMs_ = 0.0;
  bool waitForFrames_ = false;
  const ValidatePlan& plan_;
  std::set<const Layer*> breaking_;
  int notFinite_ = 0, straight_ = 0;
};

// Parameters set with a number (not text, not a buffer).
bool TakesNumbers(const ParameterInfo& p) {
  return !IsTextType(p.type) && p.type != ff::kParamBuffer;
}

// The lowest and highest value a host sends a parameter: its range, an option's element
// values, 0 and 1 for a boolean or event.
void Ends(const ParameterInfo& p, float* low, float* high) {
  *low = p.min;
  *high = p.max;
  // Element values need not be in order, so both ends are searched for. An option without values
  // keeps min and max.
  if (p.type == ff::kParamOption && !p.optionValues.empty()) {
    *low = *std::min_element(p.optionValues.begin(), p.optionValues.end());
    *high = *std::max_element(p.optionValues.begin(), p.optionValues.end());
  } else if (p.type == ff::kParamBoolean || p.type == ff::kParamEvent) {
    *low = 0.0f;
    *high = 1.0f;
  }
}

// ------------------------------------------------------------------------------ 1 Library
bool KnownType(uint32_t type) {
  return type == ff::kTypeEffect || type == ff::kTypeSource || type == ff::kTypeMixer;
}

// The rules are checked one by one without stopping, so a single bad identity can give several
// failures.
void IdentityChecks(const PluginIdentity& id, Journal* j) {
  bool printable = id.id.size() == 4;
  // Works for signed and unsigned char alike: a byte such as 0xE9 is either negative or above
  // 0x7f. A space is accepted.
  for (char c : id.id) printable = printable && c >= 0x20 && c < 0x7f;
  if (!printable) j->Fail("the ID is not 4 printable characters: \"" + id.id + "\"");
  if (id.name.empty()) j->Fail("the name is empty");
  if (id.apiMajor != 2) j->Fail(Format("API version %u.%u, want 2.x", id.apiMajor, id.apiMinor));
  if (!KnownType(id.type)) j->Fail(Format("unknown plug-in type %u", id.type));
  if (id.minInputs > id.maxInputs) {
    j->Fail(Format("minimum inputs %u above maximum %u", id.minInputs, id.maxInputs));
  }
  if (id.type == ff::kTypeEffect && id.maxInputs < 1) j->Fail("an effect that takes no input");
  if (id.type == ff::kTypeMixer && id.maxInputs < 2) j->Fail("a mixer with fewer than 2 inputs");
  if (id.type == ff::kTypeSource && id.minInputs > 0) j->Fail("a source that needs an input");
  if (!id.hasExtendedInfo) j->Warn("no extended info (version, description)");
}

// Two full rounds of load and unload, with no GL context and no instance. The second shows whether
// the plug-in comes up again after it was unloaded and still gives the same name, ID and type.
void RunLibrary(const std::string& path, Journal* j) {
  PluginIdentity first;
  for (int round = 0; round < 2; ++round) {
    std::string error;
    j->Step("load " + path);
    std::unique_ptr<PluginLibrary> library = PluginLibrary::Load(path, &error);
    if (!library) {
      j->Fail(error);
      return;
    }
    library->SetObserver(j);
    if (round == 0)
      j->Info(library->hasLogCallback() ? "SetLogCallback exported" : "no SetLogCallback");
    // Called twice on one load: the second INITIALISE_V2 has to succeed as well.
    for (int i = 0; i < 2; ++i) {
      j->Step("INITIALISE_V2");
      if (!library->Initialise()) j->Fail(Format("INITIALISE_V2 failed (call %d)", i + 1));
    }
    j->Step("GET_INFO, GET_EXTENDED_INFO, GET_PLUGIN_CAPS, GET_PLUGIN_SHORT_NAME");
    PluginIdentity id;
    if (!library->Identity(&id, &error)) {
      j->Fail(error);
      return;
    }
    if (round == 0) {
      IdentityChecks(id, j);
      // The parent reads this line to get the name, ID and type for the report as a whole.
      j->Identity(id.name, id.id, PluginTypeName(id.type));
      first = id;
      j->Info(Format("%s (%s), %s, API %u.%u, inputs %u..%u", id.name.c_str(), id.id.c_str(),
                     PluginTypeName(id.type).c_str(), id.apiMajor, id.apiMinor, id.minInputs,
                     id.maxInputs));
    } else if (id.name != first.name || id.id != first.id || id.type != first.type) {
      j->Fail("loaded again, it gives another identity: " + id.name + " (" + id.id + ")");
    }
    j->Step("DEINITIALISE, unload");
    // With the observer taken off, the journal gets no call lines for the unloading; the step
    // above marks it.
    library->SetObserver(nullptr);
    library.reset();
  }
}

// ------------------------------------------------------------------------ 2 Parameter table
bool RangedType(uint32_t type) {
  // Decided by exclusion, so a type not listed here has its range checked.
  return type != ff::kParamOption && type != ff::kParamBoolean && type != ff::kParamEvent &&
         !IsTextType(type) && type != ff::kParamBuffer;
}
bool KnownParameterType(uint32_t type) {
  static const uint32_t known[] = {ff::kParamBoolean,    ff::kParamEvent,    ff::kParamRed,
                                   ff::kParamGreen,      ff::kParamBlue,     ff::kParamXPos,
                                   ff::kParamYPos,       ff::kParamStandard, ff::kParamOption,
                                   ff::kParamBuffer,     ff::kParamInteger,  ff::kParamFile,
                                   ff::kParamText,       ff::kParamHue,      ff::kParamSaturation,
                                   ff::kParamBrightness, ff::kParamAlpha};
  return std::find(std::begin(known), std::end(known), type) != std::end(known);
}

// Where a parameter gave no display text: "Size (minimum 0, maximum 1)".
struct DisplayMisses {
  std::vector<std::string> parameters;
  std::string current;
};

void CheckDisplay(Host* host, Layer* layer, const ParameterInfo& p, float value, const char* which,
                  DisplayMisses* misses, Journal* j) {
  host->SetParameter(layer, p, value);
  j->Step(Format("GET_PARAMETER_DISPLAY %u (%s)", p.index, p.name.c_str()));
  const std::string text = host->library().ParameterDisplay(layer->instance().handle(), p.index);
  if (text.empty()) {
    misses->current +=
        (misses->current.empty() ? "" : ", ") + std::string(which) + " " + Value(value);
  } else if (text.size() > 64) {
    j->Warn(
        Format("%s: display text of %zu characters at its %s", p.name.c_str(), text.size(), which));
  }
}

void RunParameterTable(Host* host, const ValidatePlan& plan, Journal* j) {
  PluginLibrary& library = host->library();
  j->Step("GET_NUM_PARAMETERS");
  const uint32_t count = library.NumParameters();
  if (count > 1000) {
    j->Fail(Format("GET_NUM_PARAMETERS answers %u", count));
    return;
  }
  Layer* layer = host->Add(kWidth, kHeight);
  if (!layer) return;
  j->Step(
      "GET_PARAMETER_NAME, _TYPE, _DEFAULT, GET_RANGE, elements, GET_PARAM_GROUP, "
      "GET_PARAM_DISPLAY_NAME of every parameter");
  const std::vector<ParameterInfo>& params = layer->instance().Parameters();
  std::set<std::string> names;
  for (const ParameterInfo& p : params) {
    const std::string label = Format("parameter %u (%s)", p.index, p.name.c_str());
    if (p.name.empty()) j->Fail(Format("parameter %u has no name", p.index));
    if (!names.insert(p.name).second) j->Fail(label + ": the name is used twice");
    if (!KnownParameterType(p.type)) j->Fail(label + Format(": unknown type %u", p.type));
    if (!TakesNumbers(p)) continue;
    if (!std::isfinite(p.defaultValue)) j->Fail(label + ": the default is not finite");
    if (RangedType(p.type)) {
      if (!(p.min <= p.max) || !std::isfinite(p.min) || !std::isfinite(p.max)) {
        j->Fail(label + ": range " + Value(p.min) + ".." + Value(p.max));
      } else if (p.defaultValue < p.min || p.defaultValue > p.max) {
        j->Fail(label + ": default " + Value(p.defaultValue) + " outside its range " +
                Value(p.min) + ".." + Value(p.max));
      }
    }
    if (p.type == ff::kParamBoolean && p.defaultValue != 0.0f && p.defaultValue != 1.0f) {
      j->Fail(label + ": boolean default " + Value(p.defaultValue));
    }
    if (p.type == ff::kParamOption) {
      if (p.options.empty()) j->Fail(label + ": an option parameter with no elements");
      bool defaultAmong = false;
      for (size_t e = 0; e < p.options.size(); ++e) {
        if (p.options[e].empty()) j->Fail(label + Format(": element %zu has no name", e));
        if (e < p.optionValues.size() && std::fabs(p.optionValues[e] - p.defaultValue) < 1e-5f) {
          defaultAmong = true;
        }
      }
      if (!p.options.empty() && !defaultAmong) {
        j->Fail(label + ": default " + Value(p.defaultValue) + " is no element's value");
      }
    }
  }
  // Display text at the ends and the default, each set as a host sends it; the parameters
  // without one make one finding.
  DisplayMisses misses;
  for (const ParameterInfo& p : params) {
    if (!TakesNumbers(p) || !plan.Runs("table.display")) continue;
    float low = 0.0f, high = 0.0f;
    Ends(p, &low, &high);
    misses.current.clear();
    CheckDisplay(host, layer, p, low, "minimum", &misses, j);
    CheckDisplay(host, layer, p, p.defaultValue, "default", &misses, j);
    CheckDisplay(host, layer, p, high, "maximum", &misses, j);
    if (!misses.current.empty()) misses.parameters.push_back(p.name + " (" + misses.current + ")");
    host->SetParameter(layer, p, p.defaultValue);
  }
  if (misses.parameters.size() == 1) {
    j->Fail("no display text for " + misses.parameters[0]);
  } else if (!misses.parameters.empty()) {
    std::string list;
    for (size_t i = 0; i < misses.parameters.size(); ++i) {
      list += (i == 0 ? "" : "; ") + misses.parameters[i];
    }
    j->Fail(Format("no display text for %zu parameters: ", misses.parameters.size()) + list);
  }
  // Calls a host may make whether or not they are offered: answered or refused, never fatal.
  j->Step(
      Format("GET_PARAM_GROUP and GET_PARAM_DISPLAY_NAME of parameter %u (past the end), "
             "GET_PARAMETER_NAME %u",
             count, count));
  library.ParameterGroup(count);
  library.ParameterDisplayName(layer->instance().handle(), count);
  library.ParameterName(count);
  j->Info(Format("%zu parameters", params.size()));
  host->Remove(layer);
}

// ------------------------------------------------------------------------------ 3 Instances
// One instance, its GL objects counted over a run of frames: they must not grow per frame.
void InstanceFrames(Host* host, const ValidatePlan& plan, double& t, Journal* j) {
  Layer* one = host->Add(kWidth, kHeight);
  if (!one) return;
  // A plug-in may make objects over its first frames (programs built ahead, one a frame), but
  // that comes to an end: frames run in windows until two windows in a row leave the count of
  // GL objects as it was. A count that still grows after the last window is a leak per frame.
  ObjectCount windowStart = ObjectCount::Now();
  int steadyWindows = 0, frames = 0;
  std::string lastGrowth;
  for (int w = 0; w < plan.leakWindows && steadyWindows < 2; ++w) {
    for (int f = 0; f < kLeakWindow; ++f, ++frames) host->Frame(one, t += 1.0 / 30);
    const ObjectCount now = ObjectCount::Now();
    lastGrowth = now.GrowthSince(windowStart);
    steadyWindows = lastGrowth.empty() ? steadyWindows + 1 : 0;
    windowStart = now;
  }
  if (steadyWindows == 0) {
    j->Fail(Format("GL objects still grow after %d frames of one instance: %s in the last %d",
                   frames, lastGrowth.c_str(), kLeakWindow));
  }
  host->Remove(one);
}

// Several side by side, each with frames between the others', released out of order.
void InstancesSideBySide(Host* host, const ValidatePlan& plan, double& t) {
  std::vector<Layer*> layers;
  for (int i = 0; i < plan.instancesAtOnce; ++i) {
    Layer* l = host->Add(kWidth + 16 * i, kHeight + 8 * i);
    if (!l) return;
    layers.push_back(l);
  }
  for (int f = 0; f < 2; ++f) {
    for (Layer* l : layers) host->Frame(l, t += 1.0 / 30);
  }
  for (size_t i = 0; i < layers.size(); i += 2) host->Remove(layers[i]);
  for (size_t i = 1; i < layers.size(); i += 2) host->Remove(layers[i]);
}

// Cycles of instantiate, render, release; GL objects and resident memory after a warm-up.
void InstanceCycles(Host* host, const ValidatePlan& plan, double& t, Journal* j) {
  const int warmUp = std::max(1, std::min(10, plan.cycles / 4));
  ObjectCount before;
  double residentBefore = 0.0, residentMost = 0.0;
  for (int c = 0; c < plan.cycles; ++c) {
    Layer* l = host->Add(kWidth, kHeight);
    if (!l) return;
    host->Frame(l, t += 1.0 / 30);
    host->Composite(l);
    host->Remove(l);
    glFinish();  // a host's next buffer swap
    if (c + 1 == warmUp) {
      host->ReleaseHostObjects();
      before = ObjectCount::Now();
      residentBefore = ResidentMiB();
    }
  }
  host->ReleaseHostObjects();
  const std::string perCycle = ObjectCount::Now().GrowthSince(before);
  if (!perCycle.empty()) {
    j->Fail(Format("GL objects left after cycles %d..%d of instantiate, render, release: ",
                   warmUp + 1, plan.cycles) +
            perCycle);
  }
  residentMost = ResidentMiB();
  const double growth = residentMost - residentBefore;
  j->Info(Format("%d cycles; resident memory %.1f MiB after %d, %+.1f MiB after %d", plan.cycles,
                 residentBefore, warmUp, growth, plan.cycles));
  if (plan.Runs("instances.memory") && growth > kResidentGrowthMiB) {
    j->Fail(Format("resident memory grew by %.1f MiB over cycles %d..%d (bound %.0f MiB)", growth,
                   warmUp + 1, plan.cycles, kResidentGrowthMiB));
  }
}

// The values one parameter moves through in a round, as a host's user moves it: an event
// pressed and released four times, a boolean switched, every element of an option, a range
// swept. The same values every round, so that what a plug-in keeps per value (a program per
// mode) is made in the first round and only a leak grows after it.
std::vector<float> MovingValues(const ParameterInfo& p) {
  if (p.type == ff::kParamEvent) return {1, 0, 1, 0, 1, 0, 1, 0};
  if (p.type == ff::kParamBoolean) return {1, 0, 1, 0};
  if (p.type == ff::kParamOption && !p.optionValues.empty()) {
    std::vector<float> v(p.optionValues.begin(),
                         p.optionValues.begin() + std::min<size_t>(16, p.optionValues.size()));
    v.push_back(p.defaultValue);
    return v;
  }
  const float low = p.min, high = p.max;
  return {low,
          low + 0.25f * (high - low),
          low + 0.5f * (high - low),
          low + 0.75f * (high - low),
          high,
          p.defaultValue};
}

// Each parameter in turn moved round after round with a frame after every value, until two
// rounds in a row leave the GL objects as they were; a count that still grows after the last
// round is a leak driven by that parameter. Resident memory is counted over the rounds after
// the first, and what the instance leaves after DEINSTANTIATE_GL is counted at the end.
void ParameterLeaks(Host* host, const ValidatePlan& plan, double& t, Journal* j) {
  host->ReleaseHostObjects();
  glFinish();
  const ObjectCount before = ObjectCount::Now();
  Layer* l = host->Add(kWidth, kHeight);
  if (!l) return;
  std::vector<ParameterInfo> params;
  for (const ParameterInfo& p : l->instance().Parameters()) {
    if (TakesNumbers(p)) params.push_back(p);
  }
  // First the instance's own warm-up (what it makes over its first seconds, whatever the
  // parameters), as the one-instance check runs it: then what grows is the parameters' doing.
  ObjectCount windowStart = ObjectCount::Now();
  for (int w = 0, steadyWindows = 0; w < plan.leakWindows && steadyWindows < 2; ++w) {
    for (int f = 0; f < kLeakWindow; ++f) host->Frame(l, t += 1.0 / 30);
    const ObjectCount now = ObjectCount::Now();
    steadyWindows = now.GrowthSince(windowStart).empty() ? steadyWindows + 1 : 0;
    windowStart = now;
  }
  double residentGrowth = 0.0;
  int presses = 0, frames = 0;
  std::string worstResident;
  double worstResidentMiB = 0.0;
  for (const ParameterInfo& p : params) {
    const std::vector<float> values = MovingValues(p);
    ObjectCount roundStart = ObjectCount::Now();
    double residentStart = 0.0;
    int steady = 0, rounds = 0;
    std::string lastGrowth;
    for (; rounds < plan.parameterRounds && steady < 2; ++rounds) {
      for (float v : values) {
        host->SetParameter(l, p, v);
        host->Frame(l, t += 1.0 / 30);
        ++frames;
        if (p.type == ff::kParamEvent && v != 0.0f) ++presses;
      }
      glFinish();
      const ObjectCount now = ObjectCount::Now();
      lastGrowth = now.GrowthSince(roundStart);
      steady = lastGrowth.empty() ? steady + 1 : 0;
      roundStart = now;
      if (rounds == 0) residentStart = ResidentMiB();
    }
    const double grew = rounds > 1 ? ResidentMiB() - residentStart : 0.0;
    residentGrowth += std::max(0.0, grew);
    if (grew > worstResidentMiB) {
      worstResidentMiB = grew;
      worstResident = p.name;
    }
    if (steady == 0) {
      const char* how = p.type == ff::kParamEvent ? "pressed and released" : "moved";
      j->Fail(
          Format("GL objects grow while %s is %s: %s in the last of %d rounds (%zu values a "
                 "round, a frame after each)",
                 p.name.c_str(), how, lastGrowth.c_str(), rounds, values.size()));
    }
    host->SetParameter(l, p, p.defaultValue);
  }
  host->Frame(l, t += 1.0 / 30);
  host->Remove(l);
  glFinish();
  const std::string left = ObjectCount::Now().GrowthSince(before);
  if (!left.empty()) {
    j->Fail("GL objects left after DEINSTANTIATE_GL of an instance whose parameters moved: " +
            left);
  }
  j->Info(
      Format("%zu parameters moved over %d frames (%d event presses); resident memory %+.1f "
             "MiB over the rounds after the first",
             params.size(), frames, presses, residentGrowth));
  if (residentGrowth > kResidentGrowthMiB) {
    j->Fail(
        Format("resident memory grew by %.1f MiB while parameters moved, most (%.1f MiB) "
               "while %s moved (bound %.0f MiB)",
               residentGrowth, worstResidentMiB, worstResident.c_str(), kResidentGrowthMiB));
  }
}

void RunInstances(Host* host, const ValidatePlan& plan, Journal* j) {
  double t = 0.0;
  if (plan.Runs("instances.frames")) InstanceFrames(host, plan, t, j);
  if (plan.Runs("instances.side-by-side")) InstancesSideBySide(host, plan, t);
  if (plan.Runs("instances.cycles")) InstanceCycles(host, plan, t, j);
  if (plan.Runs("instances.parameters")) ParameterLeaks(host, plan, t, j);
}

// ------------------------------------------------------------------ 4 Viewports and inputs
void RunViewports(Host* host, const ValidatePlan& plan, Journal* j) {
  struct Case {
    int width, height;
    const char* what;
  };
  std::vector<Case> cases;
  if (plan.Runs("viewports.sizes")) {
    cases = {{1, 1, "1 x 1"}, {33, 17, "odd sides"}, {kWidth, kHeight, "small"}};
  }
  if (plan.tallSizes) {
    cases.push_back({3, 2000, "3 x 2000"});
    cases.push_back({2000, 3, "2000 x 3"});
    cases.push_back({360, 640, "portrait"});
  }
  if (plan.hdSize) cases.push_back({1920, 1080, "1920 x 1080"});
  if (plan.uhdSize) cases.push_back({3840, 2160, "3840 x 2160"});
  double t = 0.0;
  for (const Case& c : cases) {
    Layer* l = host->Add(c.width, c.height);
    if (!l) continue;
    for (int f = 0; f < plan.framesPerCase; ++f) host->Frame(l, t += 1.0 / 30);
    host->Remove(l);
  }

  if (!plan.Runs("viewports.inputs") && !plan.Runs("viewports.resize")) {
    j->Info(Format("%zu sizes", cases.size()));
    return;
  }
  Layer* l = host->Add(kWidth, kHeight);
  if (!l) return;
  if (plan.Runs("viewports.inputs")) {
    // Input textures larger than their picture.
    for (int f = 0; f < plan.framesPerCase; ++f) {
      t += 1.0 / 30;
      host->Input(l, kWidth, kHeight, true, t);
      host->SetTime(l, t * 1000.0, "ms");
      host->Process(l);
    }
    // An input of another size than the viewport, changing every frame.
    const int sizes[][2] = {{320, 180}, {97, 55}, {40, 300}, {kWidth, kHeight}, {1, 1}, {641, 359}};
    for (const auto& s : sizes) {
      t += 1.0 / 30;
      host->Input(l, s[0], s[1], (s[0] & 1) != 0, t);
      host->SetTime(l, t * 1000.0, "ms");
      host->Process(l);
    }
  }
  // RESIZE mid-run, and back. As a real host's, the framebuffer and viewport the host hands over
  // take the new size before the next frame.
  if (plan.Runs("viewports.resize")) {
    const int sizesTo[][2] = {{320, 180}, {64, 36}, {kWidth, kHeight}};
    for (const auto& size : sizesTo) {
      j->Step(Format("RESIZE %dx%d (the host's framebuffer and viewport made %dx%d)", size[0],
                     size[1], size[0], size[1]));
      std::string error;
      if (!l->Resize(size[0], size[1], &error)) {
        j->Warn(Format("RESIZE %dx%d: ", size[0], size[1]) + error);
      }
      for (int f = 0; f < plan.framesPerCase; ++f) host->Frame(l, t += 1.0 / 30);
    }
  }
  host->Remove(l);
  j->Info(Format("%zu sizes, padded and changing inputs%s", cases.size(),
                 plan.Runs("viewports.resize") ? ", RESIZE" : ""));
}

// ------------------------------------------------------------------------------ 5 Parameters
// The values a host may send a parameter: its own range, then what a careless host sends.
std::vector<std::pair<const char*, float>> ValuesToTry(const ParameterInfo& p) {
  float low = 0.0f, high = 0.0f;
  Ends(p, &low, &high);
  // At least 1, so that the values outside leave a narrow range clearly: 0..1 gives 2 and -1, and
  // 0..0.1 gives 1.1 and -1.
  const float span = std::max(1.0f, high - low);
  const float inf = std::numeric_limits<float>::infinity();
  // RunParameters compares the first three names as text to tell which values are in range, and
  // its closing line speaks of 9 values, so both depend on this list.
  return {{"minimum", low},
          {"default", p.defaultValue},
          {"maximum", high},
          {"above its range", high + span},
          {"far above its range", 1e30f},
          {"below its range", low - span},
          {"NaN", std::numeric_limits<float>::quiet_NaN()},
          {"+inf", inf},
          {"-inf", -inf}};
}

// Picks an element's value, 0 or 1, or a number from the range, depending on the type. The last
// case needs min to be no greater than max, as the distribution demands.
float RandomValue(const ParameterInfo& p, std::mt19937_64* random) {
  if (p.type == ff::kParamOption && !p.optionValues.empty()) {
    std::uniform_int_distribution<size_t> pick(0, p.optionValues.size() - 1);
    return p.optionValues[pick(*random)];
  }
  if (p.type == ff::kParamBoolean || p.type == ff::kParamEvent) {
    return std::uniform_int_distribution<int>(0, 1)(*random) ? 1.0f : 0.0f;
  }
  return std::uniform_real_distribution<float>(p.min, p.max)(*random);
}

void RunParameters(Host* host, const ValidatePlan& plan, uint64_t seed, Journal* j) {
  Layer* l = host->Add(kWidth, kHeight);
  if (!l) return;
  std::vector<ParameterInfo> params;
  for (const ParameterInfo& p : l->instance().Parameters()) {
    if (TakesNumbers(p)) params.push_back(p);
  }
  double t = 0.0;
  const bool inside = plan.Runs("parameters.range"), outside = plan.Runs("parameters.outside");
  // Values outside the rules come last, on an instance of their own: what follows them is
  // robustness, and the values inside the range are judged on an instance that never had one.
  for (int pass = 0; pass < 2; ++pass) {
    if ((pass == 0 && !inside) || (pass == 1 && !outside)) continue;
    if (pass == 1) {
      host->Remove(l);
      l = host->Add(kWidth, kHeight);
      if (!l) return;
    }
    for (const ParameterInfo& p : params) {
      for (const auto& v : ValuesToTry(p)) {
        const bool inRange = std::string(v.first) == "minimum" ||
                             std::string(v.first) == "default" || std::string(v.first) == "maximum";
        if (inRange != (pass == 0)) continue;
        host->SetParameter(l, p, v.second);
        j->Step(Format("GET_PARAMETER %u (%s)", p.index, p.name.c_str()));
        const float back = l->instance().GetParameter(p.index);
        // A default outside the range is the parameter table's finding, not this one.
        if (inRange && p.type == ff::kParamStandard && v.second >= p.min && v.second <= p.max &&
            !(std::fabs(back - v.second) <= 1e-4f * std::max(1.0f, std::fabs(v.second)))) {
          j->Fail(p.name + " set to its " + v.first + " " + Value(v.second) + " reads back " +
                  Value(back));
        }
        for (int f = 0; f < plan.framesPerCase; ++f) host->Frame(l, t += 1.0 / 30);
      }
      host->SetParameter(l, p, p.defaultValue);
    }
  }
  // Random changes on an instance that had only values inside the rules.
  if (outside && plan.Runs("parameters.random")) {
    host->Remove(l);
    l = host->Add(kWidth, kHeight);
    if (!l) return;
  }
  std::mt19937_64 random(seed);
  const int randomFrames = plan.Runs("parameters.random") ? plan.randomFrames : 0;
  for (int f = 0; f < randomFrames && !params.empty(); ++f) {
    const int changes = std::uniform_int_distribution<int>(1, 3)(random);
    for (int c = 0; c < changes; ++c) {
      const ParameterInfo& p =
          params[std::uniform_int_distribution<size_t>(0, params.size() - 1)(random)];
      host->SetParameter(l, p, RandomValue(p, &random));
    }
    host->Frame(l, t += 1.0 / 30);
  }
  host->Remove(l);
  j->Info(Format("%zu parameters at %d values each, %d frames of random changes (seed %llu)",
                 params.size(), (inside ? 3 : 0) + (outside ? 6 : 0), randomFrames,
                 static_cast<unsigned long long>(seed)));
}

// ------------------------------------------------------------------------------------ 6 Time
void RunTime(Host* host, const ValidatePlan& plan, Journal* j) {
  // Beat information before GL initialisation: to the library, with no instance.
  j->Step("SET_BEATINFO bpm 120 bar phase 0 with no instance");
  const ff::BeatInfo beat{120.0f, 0.0f};
  // Goes straight to the library, because Host::SetBeat needs a layer. The answer is not looked
  // at.
  host->library().Call(ff::kSetBeatInfo, &beat, nullptr);
  // One more than framesPerCase, so that even at level 1 each stretch has two frames and the clock
  // takes a step between them.
  const int n = plan.framesPerCase + 1;
  // Each unit gets an instance of its own, so no instance is sent both milliseconds and seconds.
  for (int unit = 0; unit < 2; ++unit) {
    const bool ms = unit == 0;
    const char* name = ms ? "ms" : "s";
    const double scale = ms ? 1000.0 : 1.0;
    Layer* l = host->Add(kWidth, kHeight);
    if (!l) return;
    // Beat before any frame, then frames before any time (thumbnails).
    host->SetBeat(l, 128.0f, 0.25f);
    host->Input(l, kWidth, kHeight, false, 0.0);
    for (int f = 0; f < 2; ++f) host->Process(l);
    // A clock that ran long before the first frame, then steps, jumps and stops.
    double t = 3600.0 * 5 + 17.25;
    // Sends t in the unit under test and steps it after the frame, so a jump made between two
    // stretches comes on top of the last step. The clock starts at 18017.25 seconds, which goes
    // out as 18017250 in milliseconds. No beat is sent here, so the last one given stays.
    auto frames = [&](int count, double step) {
      for (int f = 0; f < count; ++f) {
        host->Input(l, kWidth, kHeight, false, t);
        host->SetTime(l, t * scale, name);
        host->Process(l);
        t += step;
      }
    };
    frames(n, 1.0 / 60);
    t += 3600.0;  // a jump forward
    frames(n, 1.0 / 60);
    t -= 5.0;  // a step back
    frames(n, 1.0 / 60);
    // With a step of 0 the same time is sent n times, so the time between these frames is 0.
    frames(n, 0.0);  // a frozen clock
    t = 0.0;         // back to zero, as a host that restarts its transport
    frames(n, 1.0 / 30);
    // The two extremes are sent back to back, so the frames after them run at 999 bpm.
    host->SetBeat(l, 0.0f, 0.0f);
    host->SetBeat(l, 999.0f, 0.999f);
    frames(n, 1.0 / 30);
    host->Remove(l);
  }
  j->Info("milliseconds and seconds; frames before any time; jumps, steps back, a frozen clock");
}

// -------------------------------------------------------------------------------- 7 Contract
void RunContract(Host* host, const ValidatePlan& plan, Journal* j) {
  if (!plan.Runs("contract.group")) return;
  Layer* l = host->Add(kWidth, kHeight);
  if (!l) return;
  double t = 0.0;
  for (int f = 0; f < plan.framesPerCase + 2; ++f) host->Frame(l, t += 1.0 / 30);
  for (const ParameterInfo& p : l->instance().Parameters()) {
    if (!TakesNumbers(p)) continue;
    float low = 0.0f, high = 0.0f;
    Ends(p, &low, &high);
    host->SetParameter(l, p, high);
    host->Frame(l, t += 1.0 / 30);
    host->SetParameter(l, p, p.defaultValue);
  }
  host->Frame(l, t += 1.0 / 30);
  j->Step("GET_INPUT_STATUS 0, CONNECT, DISCONNECT, SET_SAMPLERATE 48000");
  host->library().InputStatus(l->instance().handle(), 0);
  host->library().Connect(l->instance().handle());
  host->library().Disconnect(l->instance().handle());
  host->library().SetSampleRate(l->instance().handle(), 48000);
  host->Remove(l);
  j->Info("the host contract after every call of every group, and every frame's output");
}

// ---------------------------------------------------------------------------------- 8 Timing
void RunTiming(Host* host, const ValidatePlan& plan, Journal* j) {
  Layer* l = host->Add(640, 360);
  if (!l) return;
  std::vector<ParameterInfo> params;
  for (const ParameterInfo& p : l->instance().Parameters()) {
    if (TakesNumbers(p)) params.push_back(p);
  }
  double t = 0.0;
  // From here on lastFrameMs includes the GPU's work. Without the wait a frame could seem finished
  // when its commands were merely queued.
  host->WaitForFrames(true);
  for (int f = 0; f < 3; ++f) host->Frame(l, t += 1.0 / 30);  // first frames: warm-up
  // before keeps the change made ahead of the frame, so that it can be named if the frame turns
  // out slow.
  struct Timed {
    double ms;
    std::string before;
  };
  std::vector<Timed> frames;
  std::string lastChange = "no parameter change";
  size_t next = 0;
  for (int f = 0; f < plan.timingFrames; ++f) {
    // Every fifth frame, one parameter moves to a value far from where it was.
    if (f % 5 == 4 && !params.empty()) {
      // next goes round the parameters: with four of them, the fifth change is the first one's
      // again.
      const ParameterInfo& p = params[next++ % params.size()];
      const float now = l->instance().GetParameter(p.index);
      // Takes the end farther from the present value: in 0..1, 0.8 goes to 0 and 0.3 goes to 1.
      float to = std::fabs(now - p.max) < std::fabs(now - p.min) ? p.min : p.max;
      if (p.type == ff::kParamOption && !p.optionValues.empty()) {
        // The element after the current one.
        size_t at = 0;
        while (at < p.optionValues.size() && p.optionValues[at] != now) ++at;
        // The remainder leads from the last element back to the first, and keeps the index in
        // bounds when no value matched.
        to = p.optionValues[(at + 1) % p.optionValues.size()];
      }
      if (p.type == ff::kParamBoolean) to = now > 0.5f ? 0.0f : 1.0f;
      host->SetParameter(l, p, to);
      lastChange = Format("SET_PARAMETER %u (%s) = ", p.index, p.name.c_str()) + Value(to);
    }
    glFinish();  // the frame's own work alone is timed, from here to its end on the GPU
    host->Frame(l, t += 1.0 / 30);
    // Frames 4, 9, 14 and so on carry the change made before them; with no parameters to move,
    // they say so like the rest.
    frames.push_back(
        {host->lastFrameMs(), f % 5 == 4 ? lastChange : std::string("no parameter change")});
  }
  host->Remove(l);
  // The median below needs at least one frame.
  if (frames.empty()) return;
  std::vector<double> sorted;
  for (const Timed& f : frames) sorted.push_back(f.ms);
  std::sort(sorted.begin(), sorted.end());
  // Of 60 frames this is the 31st in order. A few slow frames hardly move a median, so they stand
  // out against it.
  const double median = sorted[sorted.size() / 2];
  int hitches = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    // Both bounds have to be passed. The ratio alone could flag 1 ms against a median of 0.2 ms,
    // and the distance alone could flag small swings of a slow plug-in. A hitch is a warning, so
    // it does not fail the group.
    if (frames[i].ms > kHitchRatio * median && frames[i].ms > median + kHitchMinimumMs) {
      ++hitches;
      j->Warn(Format("frame %zu took %.1f ms, %.1f x the median %.1f ms; the call before it: ", i,
                     frames[i].ms, frames[i].ms / median, median) +
              frames[i].before);
    }
  }
  j->Info(Format("%zu frames at 640x360: median %.1f ms, slowest %.1f ms, %d hitch(es)",
                 frames.size(), median, sorted.back(), hitches));
}

}  // namespace

const char* ValidateGroupName(int group) {
  static const char* const names[] = {
      "Library", "Parameter table", "Instances", "Viewports and inputs", "Parameters",
      "Time",    "Contract",        "Timing"};
  // Groups count from 1 and the table from 0. The table has to hold kValidateGroups names, in the
  // order of the group numbers.
  return group >= 1 && group <= kValidateGroups ? names[group - 1] : "?";
}

const std::vector<ValidateCheck>& ValidateChecks() {
  static const std::vector<ValidateCheck> checks = {
      {"library", 1, 1, "load, INITIALISE_V2 twice, the identity, unload, load again"},
      {"table", 2, 1, "names, types, ranges, defaults, option elements, groups, display names"},
      {"table.display", 2, 1, "display text at each parameter's minimum, default and maximum"},
      {"instances.frames", 3, 1, "one instance's GL objects settle over its frames"},
      {"instances.side-by-side", 3, 1, "several instances at once, released out of order"},
      {"instances.cycles", 3, 1, "instantiate, render, release: no GL object left behind"},
      {"instances.memory", 3, 4, "resident memory over the instance cycles"},
      {"instances.parameters", 3, 3,
       "every parameter moved and every event pressed round after round: GL objects and "
       "resident memory, and what DEINSTANTIATE_GL leaves"},
      {"viewports.sizes", 4, 1, "1 x 1, 33 x 17, 160 x 90"},
      {"viewports.tall", 4, 2, "3 x 2000, 2000 x 3, 360 x 640"},
      {"viewports.hd", 4, 3, "1920 x 1080"},
      {"viewports.uhd", 4, 5, "3840 x 2160"},
      {"viewports.inputs", 4, 1, "input textures larger than their picture, input sizes changing"},
      {"viewports.resize", 4, 1, "RESIZE mid-run, the host's framebuffer following"},
      {"parameters.range", 5, 1, "each parameter at its minimum, default, maximum, read back"},
      {"parameters.outside", 5, 1, "above and below the range, 1e30, NaN, +inf, -inf (robustness)"},
      {"parameters.random", 5, 1, "seeded random changes inside the rules"},
      {"time", 6, 1, "milliseconds and seconds, frames before any time, jumps, a frozen clock"},
      {"contract.calls", 7, 1, "the host contract and GL errors after every call of every group"},
      {"contract.output", 7, 1, "every frame's output finite and premultiplied (every group)"},
      {"contract.group", 7, 1, "group 7's own run: each parameter at its maximum, CONNECT, ..."},
      {"timing", 8, 1, "timed frames, a parameter moved every fifth: hitches"},
  };
  return checks;
}

bool IsCheckName(const std::string& name) {
  for (const ValidateCheck& c : ValidateChecks()) {
    const std::string full = c.name;
    if (full == name || full.substr(0, full.find('.')) == name) return true;
  }
  return false;
}

bool ValidatePlan::Runs(const std::string& check) const {
  for (const std::string& s : skip) {
    if (s == check || check.substr(0, check.find('.')) == s) return false;
  }
  for (const ValidateCheck& c : ValidateChecks()) {
    if (check == c.name) return level >= c.level;
  }
  return true;
}

bool ValidatePlan::RunsGroup(int group) const {
  for (const ValidateCheck& c : ValidateChecks()) {
    if (c.group == group && Runs(c.name)) return true;
  }
  return false;
}

ValidatePlan PlanForLevel(int level, const std::vector<std::string>& skip) {
  static const int cycles[] = {3, 5, 10, 20, 40, 80, 150, 300, 600, 1000};
  static const int random[] = {10, 20, 40, 80, 120, 200, 300, 500, 800, 1200};
  static const int timing[] = {20, 30, 40, 50, 60, 90, 120, 200, 300, 500};
  ValidatePlan p;
  p.level = std::max(1, std::min(10, level));
  const int i = p.level - 1;
  p.framesPerCase = p.level <= 2 ? 1 : (p.level <= 6 ? 2 : 4);
  p.instancesAtOnce = 2 + p.level / 3;
  p.cycles = cycles[i];
  p.leakWindows = 6 + 2 * p.level;
  p.randomFrames = random[i];
  p.timingFrames = timing[i];
  p.parameterRounds = 4 + 2 * p.level;
  p.skip = skip;
  p.tallSizes = p.Runs("viewports.tall");
  p.hdSize = p.Runs("viewports.hd");
  p.uhdSize = p.Runs("viewports.uhd");
  return p;
}

std::string DescribePlan(const ValidatePlan& p, int group) {
  switch (group) {
    case 1:
      return "load, INITIALISE_V2 twice, identity, unload, load again";
    case 2:
      return "every parameter's name, type, range, default, elements, group and display name; "
             "display text at minimum, default and maximum";
    case 3:
      return Format(
                 "one instance until its GL objects stop growing (at most %d frames), %d at "
                 "once, %d instantiate/render/release cycles (GL objects%s)",
                 p.leakWindows * kLeakWindow, p.instancesAtOnce, p.cycles,
                 p.Runs("instances.memory")
                     ? Format(", resident memory within %.0f MiB", kResidentGrowthMiB).c_str()
                     : "") +
             (p.Runs("instances.parameters")
                  ? Format("; each parameter moved for up to %d rounds (GL objects, resident "
                           "memory, what DEINSTANTIATE_GL leaves)",
                           p.parameterRounds)
                  : std::string());
    case 4:
      return Format(
          "1x1, 33x17, 160x90%s%s%s, %d frame(s) each; padded input, an input size "
          "changing every frame, RESIZE",
          p.tallSizes ? ", 3x2000, 2000x3, 360x640" : "", p.hdSize ? ", 1920x1080" : "",
          p.uhdSize ? ", 3840x2160" : "", p.framesPerCase);
    case 5:
      return Format(
          "each parameter at its minimum, default and maximum, then on an instance of their "
          "own above and below its range, 1e30, NaN, +inf, -inf (robustness), %d frame(s) "
          "after each; %d frames of seeded random changes",
          p.framesPerCase, p.randomFrames);
    case 6:
      return "milliseconds, then seconds: beat info before GL initialisation and before any "
             "frame, frames before any time, a clock started hours ago, a jump forward, a step "
             "back, a frozen clock, a restart at zero";
    case 7:
      return "the host contract and GL errors after every call of every group; every frame's "
             "output finite and premultiplied (effects, mixers)";
    case 8:
      return Format(
          "%d frames at 640x360, a parameter moved every fifth; a hitch is a frame "
          "over %.0f x the median and %.0f ms above it",
          p.timingFrames, kHitchRatio, kHitchMinimumMs);
    default:
      return "";
  }
}

void RunValidateGroup(int group, const ValidatePlan& plan, const std::string& plugin, uint64_t seed,
                      Journal* journal) {
  if (!plan.RunsGroup(group)) {
    journal->Info("skipped");
  } else if (group == 1) {
    RunLibrary(plugin, journal);
  } else {
    Host host(journal, plugin, plan);
    if (host.Start()) {
      switch (group) {
        case 2:
          RunParameterTable(&host, plan, journal);
          break;
        case 3:
          RunInstances(&host, plan, journal);
          break;
        case 4:
          RunViewports(&host, plan, journal);
          break;
        case 5:
          RunParameters(&host, plan, seed, journal);
          break;
        case 6:
          RunTime(&host, plan, journal);
          break;
        case 7:
          RunContract(&host, plan, journal);
          break;
        case 8:
          RunTiming(&host, plan, journal);
          break;
        default:
          break;
      }
    }
  }
  journal->Done();
}

}  // namespace zulhost
