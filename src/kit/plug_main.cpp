// plugMain: the one entry point of the FFGL 2 interface. Every code is answered here; calls that
// need no instance are answered from the prototype instance, the rest from a live instance.
// Anything the host passes is checked before use: unknown codes, null records, indices past the
// parameter list, instances this library did not create and non-finite values answer FF_FAIL.
#include "kit/plug_main.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "kit/gl_state.h"
#include "kit/log.h"
#include "kit/plugin.h"
#include "kit/registration.h"
#include "platform/context.h"
#include "platform/gl_loader.h"

namespace kit {
namespace {

// Everything the dispatcher remembers between calls. The prototype answers parameter queries and
// supplies the starting values; the instances in `live` are what the host renders with.
struct Instances {
  std::unique_ptr<Plugin> prototype;
  // Owner of every live instance; the host holds the raw pointer as its handle.
  std::unordered_map<const void*, std::unique_ptr<Plugin>> live;
};

// A function-local static, so it is built on first use and does not depend on the order of static
// initialisation across source files.
Instances& State() {
  static Instances state;
  return state;
}

// Numbers fill the whole 8-byte value, so a host that looks at PointerValue after a failed
// INSTANTIATE_GL sees no leftover bytes.
ff::Mixed Ok(uint32_t v = ff::kSuccess) {
  ff::Mixed m;
  // The pointer is cleared first and the number written over it; in the other order the null would
  // wipe out the number.
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}
// Failure travels as a number in the same field as any other answer, so the caller has to know
// from the code whether to read a number or a pointer.
ff::Mixed Fail() { return Ok(ff::kFail); }
ff::Mixed Ptr(const void* p) {
  ff::Mixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}
// Floats go out as their bit pattern in UIntValue, not converted to an integer: 1.0f leaves as
// 0x3F800000.
ff::Mixed Float(float f) { return Ok(ff::FloatBits(f)); }

// Creates the prototype on demand, so parameter queries work before INITIALISE_V2 and again after
// DEINITIALISE. It never gets InitGL, so a plug-in's constructor must not need a GL context. Null
// when no factory is registered or the factory returns nothing.
Plugin* Prototype() {
  Instances& s = State();
  if (!s.prototype) {
    Factory factory = RegisteredFactory();
    if (factory == nullptr) return nullptr;
    s.prototype = factory();
  }
  return s.prototype.get();
}

Plugin* Live(void* instance) {
  if (instance == nullptr) return nullptr;
  auto& live = State().live;
  // The handle is only compared as an address and is not dereferenced, so an unknown pointer from
  // the host is refused without reading what it points at.
  auto it = live.find(instance);
  return it == live.end() ? nullptr : it->second.get();
}

const Param* ProtoParam(uint32_t index) {
  Plugin* proto = Prototype();
  return proto ? proto->Params().At(index) : nullptr;
}

// strncpy's contract, which hosts expect: at most maxToWrite bytes, NUL padding when shorter.
void CopyText(const std::string& text, char* address, uint32_t maxToWrite) {
  if (address == nullptr || maxToWrite == 0) return;
  // For "Mix" and a limit of 8, three bytes are copied and five zeros follow. With a limit of 3
  // the text fills the buffer and no NUL is written.
  const size_t n = std::min<size_t>(text.size(), maxToWrite);
  std::memcpy(address, text.data(), n);
  if (n < maxToWrite) std::memset(address + n, 0, maxToWrite - n);
}

ff::Mixed Instantiate(const ff::Viewport* viewport) {
  if (viewport == nullptr) return Fail();
  Factory factory = RegisteredFactory();
  Plugin* proto = Prototype();
  if (factory == nullptr || proto == nullptr) return Fail();
  std::unique_ptr<Plugin> instance = factory();
  if (!instance) return Fail();
  const uint32_t count = instance->Params().Count();
  for (uint32_t i = 0; i < count; ++i) {
    const Param* def = proto->Params().At(i);
    instance->SetParam(i, def ? def->defaultValue : instance->Params().At(i)->defaultValue);
  }
  std::string loadFailure;
  if (!platform::LoadGLOnce(&loadFailure)) {
    if (!loadFailure.empty()) Log(loadFailure);
    return Fail();
  }
  instance->AdoptContext(platform::CurrentContext());
  if (instance->InitGL(*viewport) != ff::kSuccess) {
    instance->DeInitGL();
    return Fail();
  }
  Plugin* raw = instance.get();
  State().live.emplace(raw, std::move(instance));
  return Ptr(raw);
}

// The plug-in's name for log lines: the information record's fixed-width name.
std::string PluginName() {
  const ff::PluginInfo* info = RegisteredInfo();
  if (info == nullptr) return "plug-in";
  const char* end = std::find(info->PluginName, info->PluginName + sizeof info->PluginName, '\0');
  return std::string(info->PluginName, end);
}

std::string ForeignContextText() {
  return platform::CurrentContext() == nullptr ? "with no GL context current"
                                               : "with another GL context current";
}

// Released away from its context, an instance deletes nothing: the names of its objects would
// reach the current context's objects of the same numbers. It forgets them, and says so.
ff::Mixed Deinstantiate(void* handle) {
  auto& live = State().live;
  auto it = live.find(handle);
  if (it == live.end()) return Fail();
  Plugin& p = *it->second;
  if (p.InOwnContext()) {
    p.DeInitGL();
  } else {
    Log(PluginName() + ": instance released " + ForeignContextText() +
        "; its GL objects are left to the context it was made in");
    p.ForgetGL();
  }
  live.erase(it);
  return Ok();
}

// A frame is drawn only in the instance's own context. Vertex arrays and framebuffers are not
// shared between contexts, and hosts make an instance per context.
ff::Mixed Process(Plugin& p, const ff::ProcessOpenGL* frame) {
  if (frame == nullptr) return Fail();
  if (!p.InOwnContext()) {
    if (p.FirstForeignCall()) {
      Log(PluginName() + ": frame refused " + ForeignContextText() +
          "; an instance draws only in the context it was made in");
    }
    return Fail();
  }
  ScopedDrawState drawState;
  return Ok(p.ProcessOpenGL(*frame));
}

ff::Mixed Caps(uint32_t cap) {
  switch (cap) {
    case ff::kCapSetTime: return Ok(ff::kTrue);
    case ff::kCapMinInputFrames: {
      Plugin* p = Prototype();
      return Ok(p ? p->MinInputs() : 1u);
    }
    case ff::kCapMaxInputFrames: {
      Plugin* p = Prototype();
      return Ok(p ? p->MaxInputs() : 1u);
    }
    // An unknown capability is answered with "not supported", not with a failed call.
    default: return Ok(ff::kFalse);
  }
}

}  // namespace

ff::Mixed Dispatch(uint32_t code, ff::Mixed input, void* instance) {
  switch (code) {
    case ff::kGetInfo: {
      const ff::PluginInfo* info = RegisteredInfo();
      return info ? Ptr(info) : Fail();
    }
    case ff::kInitialiseV2: return Prototype() ? Ok() : Fail();
    case ff::kDeinitialise:
      State().prototype.reset();
      return Ok();
    case ff::kGetExtendedInfo: {
      const ff::PluginExtendedInfo* ext = RegisteredExtendedInfo();
      return ext ? Ptr(ext) : Fail();
    }
    case ff::kGetPluginCaps: return Caps(input.UIntValue);
    case ff::kEnablePluginCap:
      return input.UIntValue == ff::kCapSetTime ? Ok() : Fail();
    case ff::kGetPluginShortName: return Ptr(nullptr);
    case ff::kGetThumbnail: return Fail();

    // Parameter information, from the prototype.
    case ff::kGetNumParameters: {
      Plugin* p = Prototype();
      return p ? Ok(p->Params().Count()) : Fail();
    }
    case ff::kGetParameterName: {
      const Param* p = ProtoParam(input.UIntValue);
      return p ? Ptr(p->name.c_str()) : Fail();
    }
    case ff::kGetParameterDefault: {
      const Param* p = ProtoParam(input.UIntValue);
      return p ? Float(p->defaultValue) : Fail();
    }
    case ff::kGetParameterType: {
      const Param* p = ProtoParam(input.UIntValue);
      return p ? Ok(p->HostType()) : Fail();
    }
    case ff::kGetParameterUsage: {
      const Param* p = ProtoParam(input.UIntValue);
      return p ? Ok(ff::kUsageStandard) : Fail();
    }
    case ff::kGetParameterVisibility: {
      const Param* p = ProtoParam(input.UIntValue);
      return p ? Ok(ff::kTrue) : Fail();
    }
    case ff::kGetNumParameterElements: {
      const Param* p = ProtoParam(input.UIntValue);
      return p ? Ok(static_cast<uint32_t>(p->labels.size())) : Fail();
    }
    case ff::kGetParameterElementName:
    case ff::kGetParameterElementValue: {
      const auto* rec = static_cast<const ff::ElementRecord*>(input.PointerValue);
      if (rec == nullptr) return Fail();
      const Param* p = ProtoParam(rec->ParameterNumber);
      if (p == nullptr || rec->ElementNumber >= p->labels.size()) return Fail();
      if (code == ff::kGetParameterElementName) return Ptr(p->labels[rec->ElementNumber].c_str());
      return Float(static_cast<float>(rec->ElementNumber));
    }
    case ff::kGetRange: {
      auto* rec = static_cast<ff::RangeRecord*>(input.PointerValue);
      if (rec == nullptr) return Fail();
      const Param* p = ProtoParam(rec->parameterNumber);
      if (p == nullptr) return Fail();
      rec->min = p->minValue;
      rec->max = p->maxValue;
      return Ok();
    }
    case ff::kGetNumElementSeparators: return Ok(0);
    case ff::kGetSeparatorElementIndex: return Fail();
    case ff::kGetParamGroup: {
      auto* rec = static_cast<ff::GetStringRecord*>(input.PointerValue);
      if (rec == nullptr || (rec->address == nullptr && rec->maxToWrite > 0)) return Fail();
      const Param* param = ProtoParam(rec->parameterNumber);
      if (param == nullptr) return Fail();
      CopyText(param->group, rec->address, rec->maxToWrite);
      return Ok();
    }

    case ff::kInstantiateGL: return Instantiate(static_cast<const ff::Viewport*>(input.PointerValue));
    case ff::kDeinstantiateGL: return Deinstantiate(instance);

    default: break;
  }

  // Everything else needs a live instance.
  Plugin* p = Live(instance);
  if (p == nullptr) return Fail();
  switch (code) {
    case ff::kGetParameterDisplay: {
      const char* text = p->DisplayText(input.UIntValue);
      return text ? Ptr(text) : Fail();
    }
    case ff::kSetParameter: {
      const auto* rec = static_cast<const ff::SetParameterRecord*>(input.PointerValue);
      if (rec == nullptr) return Fail();
      const float value = ff::BitsFloat(rec->NewParameterValue.UIntValue);
      return p->SetParam(rec->ParameterNumber, value) ? Ok() : Fail();
    }
    case ff::kGetParameter: {
      const Param* param = p->Params().At(input.UIntValue);
      return param ? Float(param->value) : Fail();
    }
    case ff::kSetParameterElementValue: return Fail();  // option lists are fixed
    case ff::kGetInputStatus:
      return input.UIntValue < p->MaxInputs() ? Ok(ff::kInputInUse) : Fail();
    case ff::kProcessOpenGL:
      return Process(*p, static_cast<const ff::ProcessOpenGL*>(input.PointerValue));
    case ff::kSetTime: {
      const auto* t = static_cast<const double*>(input.PointerValue);
      if (t == nullptr) return Fail();
      return p->SetHostTime(*t) ? Ok() : Fail();
    }
    case ff::kConnect:
    case ff::kDisconnect: return Ok();
    case ff::kResize: {
      const auto* vp = static_cast<const ff::Viewport*>(input.PointerValue);
      if (vp == nullptr) return Fail();
      p->Resize(*vp);
      return Ok();
    }
    case ff::kSetBeatInfo: {
      const auto* beat = static_cast<const ff::BeatInfo*>(input.PointerValue);
      if (beat == nullptr) return Fail();
      return p->SetBeat(beat->bpm, beat->barPhase) ? Ok() : Fail();
    }
    case ff::kSetHostInfo: {
      const auto* info = static_cast<const ff::HostInfo*>(input.PointerValue);
      if (info == nullptr) return Fail();
      p->SetHostInfo(info->name, info->version);
      return Ok();
    }
    case ff::kSetSampleRate: p->SetSampleRate(input.UIntValue); return Ok();
    case ff::kGetParameterEvents: {
      auto* events = static_cast<ff::ParameterEvents*>(input.PointerValue);
      if (events == nullptr) return Fail();
      events->count = 0;
      return Ok();
    }
    case ff::kGetParamDisplayName: {
      auto* rec = static_cast<ff::GetStringRecord*>(input.PointerValue);
      if (rec == nullptr || rec->address == nullptr || rec->maxToWrite == 0) return Fail();
      const Param* param = p->Params().At(rec->parameterNumber);
      if (param == nullptr) return Fail();
      CopyText(param->displayName, rec->address, rec->maxToWrite);
      return Ok();
    }
    default: return Fail();  // retired FreeFrame 1 codes and unknown codes
  }
}

void ResetForTests() {
  State().live.clear();
  State().prototype.reset();
}

}  // namespace kit

FF_EXPORT ff::Mixed plugMain(uint32_t code, ff::Mixed input, void* instance) {
  // Nothing may unwind into the host: an allocation failure deep inside answers FF_FAIL.
  try {
    return kit::Dispatch(code, input, instance);
  } catch (...) {
    ff::Mixed fail;
    // Same order as in Ok: clear the whole value, then write the number.
    fail.PointerValue = nullptr;
    fail.UIntValue = ff::kFail;
    return fail;
  }
}

FF_EXPORT void SetLogCallback(ff::LogFn log) { kit::SetLogCallback(log); }
