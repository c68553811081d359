/*
 * Answers a host's numbered plug-in calls for a test fixture, which itself supplies only Describe
 * and MakeInstance. plugMain hands each call to Dispatch, which tries Library first: questions
 * about the plug-in as a whole are answered from one shared State and a prototype instance made on
 * demand. What Library leaves open needs a handle given out by kInstantiateGL; Dispatch looks it
 * up among the live instances and passes that instance to Call. Pass draws a full frame with the
 * fixture's shader: Begin, then the uniforms, then End with the same frame record.
 */
#include "tests/host_fixtures/fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "kit/log.h"
#include "platform/gl.h"
#include "platform/gl_loader.h"

namespace fixture {

// A failed compile skips the quad, and either failure gives false.
bool Pass::Init(const std::string& fragment) {
  return shader_.Compile(kit::kQuadVertexShader, fragment) && quad_.Initialise();
}

void Pass::Release() {
  shader_.Release();
  quad_.Release();
}

// Leaves the shader in use, so uniforms set between Begin and End reach it. Input k sits on
// texture unit k and is read through the uniforms named input and scale followed by k, such as
// input0 and scale0.
void Pass::Begin(const ff::ProcessOpenGL& frame) {
  shader_.Use();
  for (uint32_t k = 0; k < frame.numInputTextures; ++k) {
    const ff::TextureRecord& in = *frame.inputTextures[k];
    glActiveTexture(GL_TEXTURE0 + k);
    glBindTexture(GL_TEXTURE_2D, in.Handle);
    const std::string n = std::to_string(k);
    shader_.SetInt(("input" + n).c_str(), static_cast<int>(k));
    // The picture may fill only part of its texture, so the shader gets the used share of each
    // side: 480 pixels in a texture 512 wide give 0.9375. The casts keep the division from being
    // done in integers.
    shader_.Set(("scale" + n).c_str(),
                static_cast<float>(in.Width) / static_cast<float>(in.HardwareWidth),
                static_cast<float>(in.Height) / static_cast<float>(in.HardwareHeight));
  }
  glActiveTexture(GL_TEXTURE0);
}

// Unbinds as many units as this frame has inputs, so it must get the frame Begin got, then leaves
// unit 0 active and no program in use.
void Pass::End(const ff::ProcessOpenGL& frame) {
  quad_.Draw();
  for (uint32_t k = 0; k < frame.numInputTextures; ++k) {
    glActiveTexture(GL_TEXTURE0 + k);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
}

ShaderInstance::ShaderInstance(const std::string& body)
    : fragment_("#version 410 core\nin vec2 uv;\nout vec4 fragColor;\n" + body) {}

namespace {

// One per loaded library, shared by all calls without a lock, so calls must not overlap.
struct State {
  Description description{"", ""};
  ff::PluginInfo info{};
  ff::PluginExtendedInfo extended{};
  std::unique_ptr<Instance> prototype;
  // Owns the instances. The key is the instance's own address, which is also the handle the host
  // holds.
  std::map<const void*, std::unique_ptr<Instance>> live;
  std::string display;  // GET_PARAMETER_DISPLAY's text, valid until the next call
};

// Filled once, on the first call, and kept until the library goes, so the host may hold on to the
// addresses of info and extended.
State& Global() {
  static State state = [] {
    State s;
    s.description = Describe();
    s.info.APIMajorVersion = 2;
    s.info.APIMinorVersion = 2;
    // The id is four bytes without a terminator. For the name, strncpy fills the rest of the field
    // with zeros, but a name as long as the field ends without one.
    std::memcpy(s.info.PluginUniqueID, s.description.id, 4);
    std::strncpy(s.info.PluginName, s.description.name, sizeof s.info.PluginName);
    s.info.PluginType = s.description.type;
    s.extended = {1, 0, "a zulhost test fixture", "", 0, nullptr};
    return s;
  }();
  return state;
}

ff::Mixed Num(uint32_t v) {
  ff::Mixed m;
  // Clears the whole pointer first, since the 32-bit number covers only part of it on a 64-bit
  // build and the rest would be left undefined.
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}
ff::Mixed Ptr(const void* p) {
  ff::Mixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}
ff::Mixed Fail() {
  return Num(ff::kFail);
}
// Decides how a value travels: text and file parameters as a pointer to characters, the others as
// the bits of a float.
bool IsText(const Param& p) {
  return p.type == ff::kParamText || p.type == ff::kParamFile;
}

// Stands for the plug-in before any instance exists. Its parameters are not changed by the host's
// set calls, which reach live instances only, so they keep the defaults.
Instance* Prototype() {
  State& s = Global();
  if (!s.prototype) s.prototype = MakeInstance();
  return s.prototype.get();
}

// Gives null for a null instance or an index past the list; callers turn that into kFail.
Param* ParamOf(Instance* instance, uint32_t index) {
  if (instance == nullptr || index >= instance->params.size()) return nullptr;
  return &instance->params[index];
}

// Works in two steps: with a null rgba the host learns the size, then it calls again with a buffer
// of that size. A buffer with any other size is refused before a byte is written.
ff::Mixed Thumbnail(ff::ThumbnailRecord* record) {
  const Description& d = Global().description;
  if (record == nullptr || d.thumbnail.empty()) return Fail();
  if (record->rgba != nullptr) {
    if (record->width != d.thumbnailWidth || record->height != d.thumbnailHeight) return Fail();
    std::memcpy(record->rgba, d.thumbnail.data(), d.thumbnail.size());
  }
  record->width = d.thumbnailWidth;
  record->height = d.thumbnailHeight;
  return Num(ff::kSuccess);
}

// Sets answered to false only when no case took the code. A refusal made here counts as an answer,
// so Dispatch does not go on to the instance.
ff::Mixed Library(uint32_t code, ff::Mixed input, bool* answered) {
  *answered = true;
  State& s = Global();
  Instance* proto = Prototype();
  const uint32_t caps[] = {ff::kCapSetTime};
  switch (code) {
    case ff::kGetInfo:
      return Ptr(&s.info);
    case ff::kInitialiseV2:
      return Num(ff::kSuccess);
    case ff::kDeinitialise:
      // The next call of any code makes a new prototype; live instances are not touched.
      s.prototype.reset();
      return Num(ff::kSuccess);
    case ff::kGetExtendedInfo:
      return Ptr(&s.extended);
    case ff::kGetPluginCaps:
      if (input.UIntValue == ff::kCapMinInputFrames) return Num(s.description.minInputs);
      if (input.UIntValue == ff::kCapMaxInputFrames) return Num(s.description.maxInputs);
      // An unknown capability is answered with kFalse, not refused.
      return Num(std::count(std::begin(caps), std::end(caps), input.UIntValue) ? ff::kTrue
                                                                               : ff::kFalse);
    case ff::kEnablePluginCap:
      return input.UIntValue == ff::kCapSetTime ? Num(ff::kSuccess) : Fail();
    case ff::kGetPluginShortName:
      return Ptr(nullptr);
    case ff::kGetThumbnail:
      return Thumbnail(static_cast<ff::ThumbnailRecord*>(input.PointerValue));
    case ff::kGetNumParameters:
      return Num(static_cast<uint32_t>(proto->params.size()));
    case ff::kGetNumElementSeparators:
      return Num(0);
    default:
      break;
  }
  // The first switch finds the parameter for the codes that send a bare index, and the second uses
  // p without a check. A new code that reads p must be listed in both.
  const Param* p = nullptr;
  switch (code) {
    case ff::kGetParameterName:
    case ff::kGetParameterDefault:
    case ff::kGetParameterType:
    case ff::kGetParameterUsage:
    case ff::kGetNumParameterElements:
    case 43:  // the number of a file parameter's extensions
      p = ParamOf(proto, input.UIntValue);
      if (p == nullptr) return Fail();
      break;
    default:
      break;
  }
  switch (code) {
    case ff::kGetParameterName:
      return Ptr(p->name.c_str());
    case ff::kGetParameterDefault:
      return IsText(*p) ? Ptr(p->text.c_str()) : Num(ff::FloatBits(p->value));
    case ff::kGetParameterType:
      return Num(p->type);
    case ff::kGetParameterUsage:
      return Num(p->usage);
    case ff::kGetNumParameterElements:
      // Labels and elements are separate lists, and the longer one counts: a buffer with 8
      // elements and no labels gives 8, though asking for an element's name then fails.
      return Num(static_cast<uint32_t>(std::max(p->labels.size(), p->elements.size())));
    case 43:
      return Num(static_cast<uint32_t>(p->extensions.size()));
    case 44: {  // a file parameter's extension: {param, extension} -> text
      const auto* rec = static_cast<const ff::ElementRecord*>(input.PointerValue);
      const Param* f = rec ? ParamOf(proto, rec->ParameterNumber) : nullptr;
      if (f == nullptr || rec->ElementNumber >= f->extensions.size()) return Fail();
      return Ptr(f->extensions[rec->ElementNumber].c_str());
    }
    case ff::kGetParameterElementName:
    case ff::kGetParameterElementValue: {
      const auto* rec = static_cast<const ff::ElementRecord*>(input.PointerValue);
      const Param* e = rec ? ParamOf(proto, rec->ParameterNumber) : nullptr;
      if (e == nullptr) return Fail();
      if (code == ff::kGetParameterElementName) {
        return rec->ElementNumber < e->labels.size() ? Ptr(e->labels[rec->ElementNumber].c_str())
                                                     : Fail();
      }
      return rec->ElementNumber < e->elements.size()
                 ? Num(ff::FloatBits(e->elements[rec->ElementNumber]))
                 : Fail();
    }
    case ff::kGetRange: {
      auto* rec = static_cast<ff::RangeRecord*>(input.PointerValue);
      const Param* r = rec ? ParamOf(proto, rec->parameterNumber) : nullptr;
      if (r == nullptr) return Fail();
      rec->min = r->min;
      rec->max = r->max;
      return Num(ff::kSuccess);
    }
    case ff::kGetParamGroup: {
      auto* rec = static_cast<ff::GetStringRecord*>(input.PointerValue);
      if (rec == nullptr || ParamOf(proto, rec->parameterNumber) == nullptr) return Fail();
      // Each valid parameter gets an empty group name, and a record without room still succeeds.
      if (rec->address != nullptr && rec->maxToWrite > 0) rec->address[0] = '\0';
      return Num(ff::kSuccess);
    }
    case ff::kInstantiateGL: {
      const auto* vp = static_cast<const ff::Viewport*>(input.PointerValue);
      if (vp == nullptr || !platform::LoadGLOnce()) return Fail();
      std::unique_ptr<Instance> instance = MakeInstance();
      // Starts from the prototype's list, so a new instance holds the values kGetParameterDefault
      // reports.
      instance->params = proto->params;
      instance->viewport = *vp;
      if (!instance->InitGL()) {
        // InitGL may have got part of the way, so what it made is released before the instance is
        // destroyed.
        instance->ReleaseGL();
        return Fail();
      }
      // The move below empties the unique_ptr, so the address is kept for the key and the returned
      // handle.
      Instance* raw = instance.get();
      s.live.emplace(raw, std::move(instance));
      return Ptr(raw);
    }
    default:
      break;
  }
  *answered = false;
  return Fail();
}

// Runs only with an instance Dispatch found in the live map, so in is not null here.
ff::Mixed Call(Instance* in, uint32_t code, ff::Mixed input) {
  State& s = Global();
  switch (code) {
    case ff::kGetParameterDisplay: {
      const Param* p = ParamOf(in, input.UIntValue);
      if (p == nullptr) return Fail();
      char text[32];
      std::snprintf(text, sizeof text, "%g", static_cast<double>(p->value));
      // The text is copied into State because the local buffer ends with this call. All instances
      // share that one string.
      s.display = IsText(*p) ? p->text : text;
      return Ptr(s.display.c_str());
    }
    case ff::kSetParameter: {
      const auto* rec = static_cast<const ff::SetParameterRecord*>(input.PointerValue);
      Param* p = rec ? ParamOf(in, rec->ParameterNumber) : nullptr;
      // A buffer has no single value; its elements are set through kSetParameterElementValue.
      if (p == nullptr || p->type == ff::kParamBuffer) return Fail();
      if (IsText(*p)) {
        const char* text = static_cast<const char*>(rec->NewParameterValue.PointerValue);
        if (text == nullptr) return Fail();
        p->text = text;
      } else {
        p->value = ff::BitsFloat(rec->NewParameterValue.UIntValue);
      }
      // Called after the value is stored, so an override such as the one in Events reads the new
      // value.
      in->Changed(rec->ParameterNumber);
      return Num(ff::kSuccess);
    }
    case ff::kGetParameter: {
      const Param* p = ParamOf(in, input.UIntValue);
      if (p == nullptr) return Fail();
      return IsText(*p) ? Ptr(p->text.c_str()) : Num(ff::FloatBits(p->value));
    }
    case ff::kSetParameterElementValue: {
      const auto* rec = static_cast<const ff::SetElementRecord*>(input.PointerValue);
      Param* p = rec ? ParamOf(in, rec->ParameterNumber) : nullptr;
      // Parameters without elements have an empty list, so each index is refused for them.
      if (p == nullptr || rec->ElementNumber >= p->elements.size()) return Fail();
      p->elements[rec->ElementNumber] = ff::BitsFloat(rec->NewParameterValue.UIntValue);
      in->Changed(rec->ParameterNumber);
      return Num(ff::kSuccess);
    }
    case ff::kGetParameterVisibility: {
      const Param* p = ParamOf(in, input.UIntValue);
      return p ? Num(p->visible ? ff::kTrue : ff::kFalse) : Fail();
    }
    case ff::kGetInputStatus:
      return input.UIntValue < Global().description.maxInputs ? Num(ff::kInputInUse) : Fail();
    case ff::kProcessOpenGL: {
      const auto* frame = static_cast<const ff::ProcessOpenGL*>(input.PointerValue);
      const Description& d = Global().description;
      // Fewer inputs than declared, or more than the plug-in can take, is the host's mistake.
      if (frame == nullptr || frame->numInputTextures < d.minInputs ||
          frame->numInputTextures > d.maxInputs) {
        return Fail();
      }
      return Num(in->Frame(*frame) ? ff::kSuccess : ff::kFail);
    }
    case ff::kSetTime: {
      const auto* t = static_cast<const double*>(input.PointerValue);
      if (t == nullptr) return Fail();
      in->hostTime = *t;
      in->timeKnown = true;
      return Num(ff::kSuccess);
    }
    case ff::kConnect:
    case ff::kDisconnect:
    case ff::kSetBeatInfo:
    case ff::kSetHostInfo:
      return Num(ff::kSuccess);
    case ff::kResize: {
      const auto* vp = static_cast<const ff::Viewport*>(input.PointerValue);
      if (vp == nullptr) return Fail();
      in->viewport = *vp;
      return Num(ff::kSuccess);
    }
    case ff::kSetSampleRate:
      in->sampleRate = input.UIntValue;
      return Num(ff::kSuccess);
    case ff::kGetParameterEvents: {
      auto* rec = static_cast<ff::ParameterEvents*>(input.PointerValue);
      if (rec == nullptr) return Fail();
      // On entry count is the room in the host's array, on return the number written. With 3
      // events queued and room for 2, two are copied and erased and the third waits for the next
      // call. A null array is accepted when there is nothing to copy.
      const size_t n = std::min<size_t>(rec->count, in->events.size());
      if (n > 0 && rec->events == nullptr) return Fail();
      if (n > 0) std::memcpy(rec->events, in->events.data(), n * sizeof(ff::ParamEventRecord));
      in->events.erase(in->events.begin(), in->events.begin() + static_cast<std::ptrdiff_t>(n));
      rec->count = static_cast<uint32_t>(n);
      return Num(ff::kSuccess);
    }
    case ff::kGetParamDisplayName: {
      auto* rec = static_cast<ff::GetStringRecord*>(input.PointerValue);
      const Param* p = rec ? ParamOf(in, rec->parameterNumber) : nullptr;
      if (p == nullptr || rec->address == nullptr || rec->maxToWrite == 0) return Fail();
      const std::string& name = p->displayName.empty() ? p->name : p->displayName;
      // With room for 16, "Presses (2)" copies 11 bytes and zeroes the other 5. A name that fills
      // the room is cut there and has no terminator.
      const size_t n = std::min<size_t>(name.size(), rec->maxToWrite);
      std::memcpy(rec->address, name.data(), n);
      if (n < rec->maxToWrite) std::memset(rec->address + n, 0, rec->maxToWrite - n);
      return Num(ff::kSuccess);
    }
    case ff::kDeinstantiateGL: {
      auto it = s.live.find(in);
      // GL objects are released while the instance still exists; the erase then destroys it, and
      // the handle is no longer found.
      in->ReleaseGL();
      s.live.erase(it);
      return Num(ff::kSuccess);
    }
    default:
      return Fail();
  }
}

ff::Mixed Dispatch(uint32_t code, ff::Mixed input, void* instance) {
  bool answered = false;
  const ff::Mixed answer = Library(code, input, &answered);
  if (answered) return answer;
  auto& live = Global().live;
  // The handle is only compared with known addresses, so a stale or foreign one is refused without
  // being read.
  auto it = live.find(instance);
  if (it == live.end()) {
    // Visibility is asked of the prototype too, before there is an instance.
    if (code == ff::kGetParameterVisibility && instance == nullptr) {
      return ParamOf(Prototype(), input.UIntValue) ? Num(ff::kTrue) : Fail();
    }
    return Fail();
  }
  return Call(it->second.get(), code, input);
}

}  // namespace
}  // namespace fixture

// No exception may cross into the host, so whatever is thrown below becomes kFail.
FF_EXPORT ff::Mixed plugMain(uint32_t code, ff::Mixed input, void* instance) {
  try {
    return fixture::Dispatch(code, input, instance);
  } catch (...) {
    return fixture::Fail();
  }
}

FF_EXPORT void SetLogCallback(ff::LogFn log) {
  kit::SetLogCallback(log);
}
