#include "tools/host/validate_host_state.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/host/contract.h"
#include "tools/host/environment.h"
#include "tools/host/scenes.h"

namespace zulhost {
namespace {

constexpr GLuint kSamplerUnits = 16;
constexpr GLint kPackRowLength = 1000;  // wider than any field a plug-in reads back
constexpr double kFrameSeconds = 1.0 / 30.0;

GLint GetInt(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

// Adds a finding to a list of lines unless it is there already: a fault of every frame is one
// line, not thirty.
void AddOnce(std::string* lines, const std::string& line) {
  if (lines->find(line + "\n") == std::string::npos) *lines += line + "\n";
}

// The host's side of one dirty state: puts it on before PROCESS_OPENGL, reads after the call
// whether it is still what the host set, and takes it off again (to FFGL's default).
class DirtyHost {
 public:
  DirtyHost(DirtyState state, GLuint input) : state_(state), input_(input) {}

  void Apply() {
    switch (state_) {
      case DirtyState::kPackRowLength:
        glPixelStorei(GL_PACK_ROW_LENGTH, kPackRowLength);
        break;
      case DirtyState::kPackSkip:
        glPixelStorei(GL_PACK_SKIP_PIXELS, 7);
        glPixelStorei(GL_PACK_SKIP_ROWS, 5);
        break;
      case DirtyState::kUnpackBuffer:
        if (buffer_ == 0) {
          glGenBuffers(1, &buffer_);
          glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
          glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);
        }
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
        break;
      case DirtyState::kUnpackRowLength:
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 2);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        break;
      case DirtyState::kFaceCulling:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
        break;
      case DirtyState::kBlending:
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_ONE);
        break;
      case DirtyState::kScissor:
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 8, 8);
        break;
      case DirtyState::kAlphaMaskOff:
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        break;
      case DirtyState::kPolygonLines:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
      case DirtyState::kSamplerObjects:
        if (sampler_ == 0) {
          glGenSamplers(1, &sampler_);
          glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
          glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
          glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
          glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
        }
        for (GLuint u = 0; u < kSamplerUnits; ++u) glBindSampler(u, sampler_);
        break;
      case DirtyState::kInputNeedsMipmaps:
        InputFilter(GL_LINEAR_MIPMAP_LINEAR);
        break;
    }
  }

  // Empty when the host's state is still there; else what the plug-in changed.
  std::string Changed() const {
    std::string out;
    auto add = [&out](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
    auto want = [&add](GLenum name, GLint value, const char* what) {
      if (GetInt(name) != value) add(std::string(what) + " changed");
    };
    switch (state_) {
      case DirtyState::kPackRowLength:
        want(GL_PACK_ROW_LENGTH, kPackRowLength, "GL_PACK_ROW_LENGTH");
        break;
      case DirtyState::kPackSkip:
        want(GL_PACK_SKIP_PIXELS, 7, "GL_PACK_SKIP_PIXELS");
        want(GL_PACK_SKIP_ROWS, 5, "GL_PACK_SKIP_ROWS");
        break;
      case DirtyState::kUnpackBuffer:
        want(GL_PIXEL_UNPACK_BUFFER_BINDING, static_cast<GLint>(buffer_), "the unpack buffer");
        break;
      case DirtyState::kUnpackRowLength:
        want(GL_UNPACK_ROW_LENGTH, 3, "GL_UNPACK_ROW_LENGTH");
        want(GL_UNPACK_SKIP_PIXELS, 2, "GL_UNPACK_SKIP_PIXELS");
        want(GL_UNPACK_ALIGNMENT, 8, "GL_UNPACK_ALIGNMENT");
        break;
      case DirtyState::kFaceCulling:
        if (glIsEnabled(GL_CULL_FACE) != GL_TRUE) add("face culling turned off");
        want(GL_CULL_FACE_MODE, GL_FRONT_AND_BACK, "the culled faces");
        break;
      case DirtyState::kBlending:
        if (glIsEnabled(GL_BLEND) != GL_TRUE) add("blending turned off");
        want(GL_BLEND_SRC_RGB, GL_ZERO, "the blend function");
        break;
      case DirtyState::kScissor: {
        if (glIsEnabled(GL_SCISSOR_TEST) != GL_TRUE) add("the scissor test turned off");
        GLint box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        if (box[0] != 0 || box[1] != 0 || box[2] != 8 || box[3] != 8) add("the scissor box");
        break;
      }
      case DirtyState::kAlphaMaskOff: {
        GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        if (!mask[0] || !mask[1] || !mask[2] || mask[3]) add("the colour mask");
        break;
      }
      case DirtyState::kPolygonLines: {
        GLint mode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, mode);
        if (mode[0] != GL_LINE) add("the polygon mode");
        break;
      }
      case DirtyState::kSamplerObjects: {
        const GLint active = GetInt(GL_ACTIVE_TEXTURE);
        for (GLuint u = 0; u < kSamplerUnits; ++u) {
          glActiveTexture(GL_TEXTURE0 + u);
          if (GetInt(GL_SAMPLER_BINDING) != static_cast<GLint>(sampler_)) {
            add("the sampler object on unit " + std::to_string(u));
          }
        }
        glActiveTexture(static_cast<GLenum>(active));
        break;
      }
      case DirtyState::kInputNeedsMipmaps:
        if (input_ != 0 && InputMinFilter() != GL_LINEAR_MIPMAP_LINEAR) {
          add("the input texture's minification filter");
        }
        break;
    }
    return out;
  }

  void Undo() {
    switch (state_) {
      case DirtyState::kPackRowLength:
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        break;
      case DirtyState::kPackSkip:
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        break;
      case DirtyState::kUnpackBuffer:
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        break;
      case DirtyState::kUnpackRowLength:
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        break;
      case DirtyState::kFaceCulling:
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
      case DirtyState::kBlending:
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        break;
      case DirtyState::kScissor:
        glDisable(GL_SCISSOR_TEST);
        break;
      case DirtyState::kAlphaMaskOff:
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        break;
      case DirtyState::kPolygonLines:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        break;
      case DirtyState::kSamplerObjects:
        for (GLuint u = 0; u < kSamplerUnits; ++u) glBindSampler(u, 0);
        break;
      case DirtyState::kInputNeedsMipmaps:
        InputFilter(GL_LINEAR);
        break;
    }
  }

  // The host's objects go with the case, in the context they were made in.
  void ReleaseObjects() {
    if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
    if (sampler_ != 0) glDeleteSamplers(1, &sampler_);
    buffer_ = 0;
    sampler_ = 0;
  }

 private:
  void InputFilter(GLint filter) const {
    if (input_ == 0) return;
    glBindTexture(GL_TEXTURE_2D, input_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  GLint InputMinFilter() const {
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, input_);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    return filter;
  }

  DirtyState state_;
  GLuint input_;
  GLuint buffer_ = 0;
  GLuint sampler_ = 0;
};

// Sets the dirty state (when there is one) around every PROCESS_OPENGL and hands every call on
// to the observer that was there (the contract check, the journal). After the call it first
// collects the GL errors (a failure whatever the host did, so taken before the contract check
// would grade them with the case) and what the plug-in changed of the host's state, then takes
// the state off, so that the contract check judges the plug-in's own leftovers only.
class DirtyFrames : public CallObserver {
 public:
  DirtyFrames(DirtyHost* host, CallObserver* next, HostCaseOutcome* out, const char* where)
      : host_(host), next_(next), out_(*out), where_(where) {}
  void BeforeCall(uint32_t code) override {
    if (next_ != nullptr) next_->BeforeCall(code);
    if (code == ff::kProcessOpenGL && host_ != nullptr) host_->Apply();
  }
  CallObserver* next() const { return next_; }
  void AfterCall(uint32_t code) override {
    if (code == ff::kProcessOpenGL) {
      for (const std::string& e : DrainGlErrors()) AddOnce(&out_.glErrors, where_ + e);
      if (host_ != nullptr) {
        const std::string changed = host_->Changed();
        if (!changed.empty()) AddOnce(&out_.stateChanged, changed);
        host_->Undo();
      }
    }
    if (next_ != nullptr) next_->AfterCall(code);
  }

 private:
  DirtyHost* host_;
  CallObserver* next_;
  HostCaseOutcome& out_;
  std::string where_;
};

void TakeErrors(const char* when, HostCaseOutcome* out) {
  for (const std::string& e : DrainGlErrors())
    AddOnce(&out->glErrors, std::string(when) + ": " + e);
}

}  // namespace

const char* DirtyStateName(DirtyState state) {
  switch (state) {
    case DirtyState::kPackRowLength:
      return "GL_PACK_ROW_LENGTH set";
    case DirtyState::kPackSkip:
      return "GL_PACK_SKIP_PIXELS and GL_PACK_SKIP_ROWS set";
    case DirtyState::kUnpackBuffer:
      return "a pixel-unpack buffer bound";
    case DirtyState::kUnpackRowLength:
      return "GL_UNPACK_ROW_LENGTH, SKIP_PIXELS, ALIGNMENT set";
    case DirtyState::kFaceCulling:
      return "face culling on";
    case DirtyState::kBlending:
      return "blending on";
    case DirtyState::kScissor:
      return "the scissor test on";
    case DirtyState::kAlphaMaskOff:
      return "the colour mask with alpha off";
    case DirtyState::kPolygonLines:
      return "polygon mode GL_LINE";
    case DirtyState::kSamplerObjects:
      return "sampler objects bound on units 0-15";
    case DirtyState::kInputNeedsMipmaps:
      return "an input filter that needs mipmaps the input lacks";
  }
  return "?";
}

bool HostCaseOutcome::PictureClean() const {
  if (!diff.sameSize) return false;
  return diff.pixelsOver <=
         std::max<long long>(3, static_cast<long long>(static_cast<double>(pixels) * 1e-4));
}

HostileHost::~HostileHost() {
  if (main_) main_->MakeCurrent();
  if (session_) session_->Close();
  if (journal_ != nullptr) {
    journal_->BreakingRules(false);
    journal_->CheckWith(nullptr, nullptr);
  }
  session_.reset();
  main_.reset();
}

void HostileHost::Step(const std::string& text) {
  if (journal_ != nullptr) journal_->Step(text);
}

std::vector<std::string> HostileHost::TakeLog() {
  return journal_ != nullptr ? journal_->TakeLogWritten() : TakePluginLog();
}

// While a case plays a host that breaks the rules, the contract and output findings it causes
// are robustness (the journal grades them); the clean runs and the set-up are judged as usual.
class BreakingRules {
 public:
  explicit BreakingRules(Journal* journal) : journal_(journal) {
    if (journal_ != nullptr) journal_->BreakingRules(true);
  }
  ~BreakingRules() {
    if (journal_ != nullptr) journal_->BreakingRules(false);
  }
  BreakingRules(const BreakingRules&) = delete;
  BreakingRules& operator=(const BreakingRules&) = delete;

 private:
  Journal* journal_;
};

bool HostileHost::Start(const std::string& pluginPath, int width, int height, int frames,
                        std::string* error) {
  width_ = width;
  height_ = height;
  frames_ = std::max(2, frames);
  main_ = GlContext::Create(false, error);
  noContext_ = !main_;
  if (!main_) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, 0, 0);
  session_ = std::make_unique<Session>(ContractCheck::kWatch);
  plugin_ = session_->Load(pluginPath, error);
  if (!plugin_) return false;
  if (journal_ != nullptr) journal_->CheckWith(&journalCheck_, &session_->checker());
  // Two clean runs: a plug-in whose picture follows the wall clock gives two different ones,
  // and then pictures say nothing about the host's state.
  for (int run = 0; run < 2; ++run) {
    HostCaseOutcome out;
    Layer* layer = AddLayer(error);
    if (layer == nullptr) return false;
    RenderFrames(layer, 0, frames_, &out);
    session_->Remove(layer);
    if (out.framesFailed > 0) {
      *error = "the clean run's frames failed";
      return false;
    }
    if (run == 0) {
      clean_ = picture_;
    } else {
      out.diff = CompareImages(picture_, clean_, 1);
      out.pixels = static_cast<long long>(clean_.width) * clean_.height;
      reproducible_ = out.PictureClean();
    }
  }
  TakeLog();
  return true;
}

Layer* HostileHost::AddLayer(std::string* error) {
  Layer* layer = session_->Add(*plugin_, width_, height_, error);
  // In the validator every call goes through the journal (which checks the contract itself).
  if (layer != nullptr && journal_ != nullptr) plugin_->library->SetObserver(journal_);
  return layer;
}

bool HostileHost::RenderFrames(Layer* layer, int from, int to, HostCaseOutcome* out) {
  std::string error;
  for (int i = from; i < to; ++i) {
    const double t = i * kFrameSeconds;
    RenderScene(Scene::kDemo, t, width_, height_, false, &picture_);
    for (size_t k = 0; k < layer->inputCount(); ++k) layer->UploadInput(k, picture_, false, &error);
    if (!layer->Frame(t, 120.0, &error)) ++out->framesFailed;
    // The host waits for each frame, so that what a frame reads back arrives on the same frame
    // of every run, whatever the driver's queue does.
    glFinish();
  }
  return layer->output().Read(&picture_);
}

void HostileHost::Finish(Layer* layer, HostCaseOutcome* out) {
  out->diff = CompareImages(picture_, clean_, 1);
  out->pixels = static_cast<long long>(clean_.width) * clean_.height;
  // The contract check's findings since the last case: GL errors, and state left behind.
  const std::string& found = session_->checker().failures();
  for (size_t at = checkerSeen_; at < found.size();) {
    const size_t end = found.find('\n', at);
    const std::string line = found.substr(at, end - at);
    AddOnce(line.find("GL error") != std::string::npos ? &out->glErrors : &out->stateChanged, line);
    at = end == std::string::npos ? found.size() : end + 1;
  }
  checkerSeen_ = found.size();
  session_->Remove(layer);
  TakeErrors("the host's own calls after the case", out);
  out->log = TakeLog();
  out->ran = true;
}

HostCaseOutcome HostileHost::Dirty(DirtyState state) {
  HostCaseOutcome out;
  TakeLog();
  main_->MakeCurrent();
  Step(std::string("frames with ") + DirtyStateName(state));
  Layer* layer = AddLayer(&out.setupError);
  if (layer == nullptr) return out;
  // The input must exist before its filter can be set: one clean upload first.
  RenderScene(Scene::kDemo, 0.0, width_, height_, false, &picture_);
  std::string ignored;
  for (size_t k = 0; k < layer->inputCount(); ++k) layer->UploadInput(k, picture_, false, &ignored);
  DirtyHost host(state, layer->inputCount() > 0 ? layer->input().texture() : 0);
  PluginLibrary& lib = *plugin_->library;
  DirtyFrames frames(&host, lib.observer(), &out, "PROCESS_OPENGL: ");
  lib.SetObserver(&frames);
  {
    BreakingRules breaking(journal_);
    RenderFrames(layer, 0, frames_, &out);
  }
  lib.SetObserver(frames.next());
  host.ReleaseObjects();
  Finish(layer, &out);
  return out;
}

HostCaseOutcome HostileHost::ReleaseAway(bool noContext) {
  HostCaseOutcome out;
  TakeLog();
  // Two fresh contexts with the same history, so that the released instance's GL names are
  // also the live instance's: a release that deletes by name in the wrong context hits them.
  std::unique_ptr<GlContext> live = GlContext::Create(false, &out.setupError);
  if (!live) return out;
  Step("an instance in a fresh context");
  Layer* layer = AddLayer(&out.setupError);
  if (layer == nullptr) return out;
  const int half = frames_ / 2;
  RenderFrames(layer, 0, half, &out);
  std::unique_ptr<GlContext> other = GlContext::Create(false, &out.setupError);
  if (!other) return out;
  Step("an instance in a second fresh context");
  Layer* away = AddLayer(&out.setupError);
  if (away == nullptr) return out;
  RenderFrames(away, 0, half, &out);
  if (noContext) {
    Step("DEINSTANTIATE_GL of the second context's instance with no context current");
    other->ReleaseCurrent();
  } else {
    Step("DEINSTANTIATE_GL of the second context's instance with the first current");
    live->MakeCurrent();
  }
  // No contract check around it: the context current is not the one the host's state is
  // known for.
  PluginLibrary& lib = *plugin_->library;
  CallObserver* observer = lib.observer();
  lib.SetObserver(nullptr);
  away->instance().Deinstantiate();
  lib.SetObserver(observer);
  live->MakeCurrent();
  TakeErrors("DEINSTANTIATE_GL", &out);
  {
    // The live instance's frames after the release are what that release left it.
    BreakingRules breaking(journal_);
    DirtyFrames errors(nullptr, lib.observer(), &out, "PROCESS_OPENGL after the release: ");
    lib.SetObserver(&errors);
    RenderFrames(layer, half, frames_, &out);
    lib.SetObserver(errors.next());
  }
  // The away layer's textures go in their own context; the instance is gone already.
  other->MakeCurrent();
  session_->Remove(away);
  other.reset();
  live->MakeCurrent();
  Finish(layer, &out);
  live.reset();
  main_->MakeCurrent();
  return out;
}

HostCaseOutcome HostileHost::SharingContext(int* answeredFrames) {
  HostCaseOutcome out;
  *answeredFrames = 0;
  TakeLog();
  main_->MakeCurrent();
  std::unique_ptr<GlContext> sharing = GlContext::Create(false, &out.setupError, main_.get());
  if (!sharing) return out;
  main_->MakeCurrent();
  Layer* layer = AddLayer(&out.setupError);
  if (layer == nullptr) return out;
  const int half = frames_ / 2;
  RenderFrames(layer, 0, half, &out);
  const Image own = picture_;  // the last frame in its own context
  sharing->MakeCurrent();
  Step("PROCESS_OPENGL in a second context that shares the first's objects");
  HostFramebuffer output;
  if (!output.Create(width_, height_, &out.setupError)) return out;
  const ff::TextureRecord input = layer->input().record();
  std::string error;
  {
    BreakingRules breaking(journal_);
    PluginLibrary& lib = *plugin_->library;
    DirtyFrames errors(nullptr, lib.observer(), &out, "PROCESS_OPENGL in the sharing context: ");
    lib.SetObserver(&errors);
    for (int i = 0; i < 3; ++i) {
      if (layer->instance().Process(layer->inputCount() > 0 ? &input : nullptr, output, &error)) {
        ++*answeredFrames;
      }
      TakeErrors("PROCESS_OPENGL in the sharing context", &out);
    }
    lib.SetObserver(errors.next());
  }
  Image there;
  if (*answeredFrames > 0) output.Read(&there);
  output.Release();
  TakeErrors("the host's own calls in the sharing context", &out);
  sharing.reset();
  main_->MakeCurrent();
  RenderFrames(layer, half, frames_, &out);
  Finish(layer, &out);
  // A plug-in that draws there is held to what it drew in its own context for the same input
  // and time; one that refuses, to the clean run after it (its state untouched).
  if (*answeredFrames > 0) {
    out.diff = CompareImages(there, own, 1);
    out.reference = "the one it drew in its own context";
  }
  return out;
}

// ---------------------------------------------------------------------------- the group

namespace {

// A list of lines as one clause.
std::string Joined(std::string lines) {
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at)) {
    lines.replace(at, 1, "; ");
  }
  return lines;
}

// The check a dirty state belongs to (validate_groups.cpp lists them).
const char* CheckOf(DirtyState state) {
  switch (state) {
    case DirtyState::kPackRowLength:
    case DirtyState::kPackSkip:
    case DirtyState::kUnpackBuffer:
    case DirtyState::kUnpackRowLength:
      return "host-state.pixel-store";
    case DirtyState::kSamplerObjects:
    case DirtyState::kInputNeedsMipmaps:
      return "host-state.samplers";
    default:
      return "host-state.render-state";
  }
}

// Frames per case: enough for a readback to come back and be used.
int CaseFrames(const ValidatePlan& plan) {
  return 6 + 4 * plan.framesPerCase;
}

// A case's findings: robustness (such a host breaks the rules), except GL errors the plug-in
// left behind, which fail whatever the host did.
void Grade(const std::string& what, const HostCaseOutcome& o, bool refusalIsClean,
           bool comparePictures, Journal* j) {
  if (!o.ran) {
    j->Warn(what + ": the case could not be set up (" + o.setupError + ")");
    return;
  }
  if (!o.glErrors.empty()) j->Fail(what + ": GL errors left behind: " + Joined(o.glErrors));
  if (!o.stateChanged.empty()) {
    j->Robustness(what + ": the host's state was not put back: " + Joined(o.stateChanged));
  }
  if (o.framesFailed > 0 && !refusalIsClean) {
    j->Robustness(what + ": " + std::to_string(o.framesFailed) + " frame(s) answered FF_FAIL" +
                  (o.log.empty() ? " with no log line" : ""));
  }
  if (comparePictures && !o.PictureClean()) {
    char text[200];
    std::snprintf(text, sizeof text,
                  ": the picture differs from %s (%lld pixels by more than a level, at most %d "
                  "levels)",
                  o.reference, o.diff.pixelsOver, o.diff.maxAbs);
    j->Robustness(what + text);
  }
}

// The group's process draws by the host's clock; in the validator's own process
// (--in-process) the setting goes again when the group ends.
class DemoClock {
 public:
  DemoClock() {
    const char* was = std::getenv("FX_DEMO_CLOCK");
    had_ = was != nullptr;
    if (had_) was_ = was;
    Set("1");
  }
  ~DemoClock() {
    if (had_) {
      Set(was_.c_str());
    } else {
#if defined(_WIN32)
      _putenv_s("FX_DEMO_CLOCK", "");
#else
      unsetenv("FX_DEMO_CLOCK");
#endif
    }
  }
  DemoClock(const DemoClock&) = delete;
  DemoClock& operator=(const DemoClock&) = delete;

 private:
  static void Set(const char* value) {
#if defined(_WIN32)
    _putenv_s("FX_DEMO_CLOCK", value);
#else
    setenv("FX_DEMO_CLOCK", value, 1);
#endif
  }
  bool had_ = false;
  std::string was_;
};

}  // namespace

std::string DescribeHostStateGroup(const ValidatePlan& plan) {
  std::string cases;
  auto add = [&](const char* check, const char* what) {
    if (plan.Runs(check)) cases += (cases.empty() ? "" : "; ") + std::string(what);
  };
  add("host-state.pixel-store",
      "dirty pixel store (pack row length, skips; unpack buffer, row length)");
  add("host-state.render-state",
      "face culling, blending, scissor, colour mask without alpha, polygon lines");
  add("host-state.samplers", "sampler objects, an input filter needing mipmaps");
  add("host-state.release", "releases with another context current and with none");
  add("host-state.sharing", "a frame in a sharing context");
  return std::to_string(CaseFrames(plan)) + " frames at 640x360 against a clean run, with " +
         "each of: " + cases + " (robustness, but for a crash, a hang or a GL error)";
}

void RunHostStateGroup(const std::string& plugin, const ValidatePlan& plan, Journal* j) {
  // The clock the plug-ins of this family draw by when asked for a reproducible picture
  // (others ignore it).
  DemoClock clock;
  HostileHost host;
  host.SetJournal(j);
  std::string error;
  j->Step("load " + plugin + ", the clean run");
  if (!host.Start(plugin, 640, 360, CaseFrames(plan), &error)) {
    if (host.noContext()) {
      j->Environment(EnvironmentSentence(ClassifyContextError(error), error));
    } else {
      j->Fail("the clean run: " + error);
    }
    return;
  }
  const bool pictures = host.reproducible();
  if (!pictures) {
    j->Info(
        "two clean runs gave different pictures (a picture that follows the wall clock?): "
        "pictures not compared, only errors, state and answers");
  }
  int states = 0, contextCases = 0;
  for (DirtyState s : kDirtyStates) {
    if (!plan.Runs(CheckOf(s))) continue;
    Grade(DirtyStateName(s), host.Dirty(s), false, pictures, j);
    ++states;
  }
  if (plan.Runs("host-state.release")) {
    Grade("released with another context current", host.ReleaseAway(false), false, pictures, j);
    Grade("released with no context current", host.ReleaseAway(true), false, pictures, j);
    contextCases += 2;
  }
  if (plan.Runs("host-state.sharing")) {
    int answered = 0;
    const HostCaseOutcome shared = host.SharingContext(&answered);
    // Refusing a frame in another context is clean when it says so in the log; drawing there
    // is clean when the picture and the state hold.
    const bool refused = answered == 0 && !shared.log.empty();
    Grade("a frame in a context sharing the instance's", shared, refused, pictures, j);
    if (refused) j->Info("frames in a second, sharing context are refused with a log line");
    ++contextCases;
  }
  j->Info("host state: " + std::to_string(states) + " dirty states, " +
          std::to_string(contextCases) + " context cases");
}

}  // namespace zulhost
