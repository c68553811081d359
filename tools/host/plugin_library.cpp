/*
 * Loads a plug-in binary, finds its plugMain function and wraps that one entry point in typed
 * methods. Each request packs its argument into an ff::Mixed union, goes through
 * PluginLibrary::Call, and has its answer decoded as a status, a number, float bits or a pointer.
 * A library comes from Load or FromEntry, is initialised, and then serves queries and instances;
 * the destructor deinitialises it before unloading, but ending instances is left to the caller.
 * Messages from plug-ins arrive through a callback in one log shared by the whole process and
 * guarded by a mutex.
 */
#include "tools/host/plugin_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tools/host/call_watch.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "tools/host/files.h"

namespace zulhost {
namespace {

// The mutex guards both the kept lines and the echo flag, as a plug-in may log from a thread of
// its own. Lines pile up until TakePluginLog removes them.
struct PluginLog {
  std::mutex mutex;
  std::vector<std::string> lines;
  bool echo = true;
};
// One log serves all plug-ins because the callback receives only the message, with nothing to say
// which library sent it. The local static is built on first use, and C++ makes that safe between
// threads.
PluginLog& Log() {
  static PluginLog log;
  return log;
}

// Handed to plug-ins as a plain function pointer. A null message is kept as an empty line, and
// trailing line ends go, so "ready\r\n" is stored as "ready".
void HostLogCallback(char* message) {
  std::string line = message ? message : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  PluginLog& log = Log();
  // Held while printing as well, so lines from two threads reach stderr in the same order as they
  // are stored.
  std::lock_guard<std::mutex> lock(log.mutex);
  if (log.echo) std::fprintf(stderr, "plugin: %s\n", line.c_str());
  log.lines.push_back(std::move(line));
}

// A fixed-width, possibly unterminated text field of a record.
std::string FixedText(const char* p, size_t n) {
  // A field filled to its last byte has no terminator, so the scan must stop at n; std::string(p)
  // would read on into the next field.
  size_t len = 0;
  while (len < n && p[len] != '\0') ++len;
  return std::string(p, len);
}

// Copies the text at once, so the result does not depend on how long the plug-in keeps its buffer.
// A null or failed answer becomes an empty string, which callers cannot tell from an empty text.
std::string PointerText(ff::Mixed answer) {
  return IsPointerAnswer(answer) ? std::string(static_cast<const char*>(answer.PointerValue))
                                 : std::string();
}

// The integer covers only part of the union where pointers have 64 bits. The pointer must be
// written first: the other way round it would wipe the value.
ff::Mixed MixedUInt(uint32_t v) {
  ff::Mixed m;
  m.PointerValue = nullptr;  // clear the upper half
  m.UIntValue = v;
  return m;
}

#if defined(_WIN32)
// Reads the thread's last error, so it belongs right after the call that failed. The buffer starts
// zeroed, so the text is empty when Windows has no message for the code.
std::string LastErrorText() {
  char buf[256] = {};
  // Some system messages contain placeholders such as %1; IGNORE_INSERTS leaves them as text,
  // since no arguments are passed for them.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 GetLastError(), 0, buf, sizeof buf, nullptr);
  std::string s = buf;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}
#endif

// Looks up an exported function and gives null when the library does not have it; Load treats that
// as an error for plugMain and as normal for SetLogCallback. Fn must match the real signature, as
// nothing checks it.
template <typename Fn>
Fn FunctionFrom(void* module, const char* name) {
#if defined(_WIN32)
  FARPROC p = GetProcAddress(static_cast<HMODULE>(module), name);
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
#else
  return reinterpret_cast<Fn>(dlsym(module, name));
#endif
}

}  // namespace

// Failure is reported in the 32-bit member, so that member is compared, whatever the upper half of
// the union holds. Both tests are needed before an answer may be followed as a pointer.
bool IsPointerAnswer(ff::Mixed answer) {
  return answer.PointerValue != nullptr && answer.UIntValue != ff::kFail;
}

// Gives the protocol's name of a call code for messages. A code without a case here still prints,
// as its number: 999 would give "code 999".
std::string CodeName(uint32_t code) {
  switch (code) {
    case ff::kGetInfo:
      return "GET_INFO";
    case ff::kDeinitialise:
      return "DEINITIALISE";
    case ff::kGetNumParameters:
      return "GET_NUM_PARAMETERS";
    case ff::kGetParameterName:
      return "GET_PARAMETER_NAME";
    case ff::kGetParameterDefault:
      return "GET_PARAMETER_DEFAULT";
    case ff::kGetParameterDisplay:
      return "GET_PARAMETER_DISPLAY";
    case ff::kSetParameter:
      return "SET_PARAMETER";
    case ff::kGetParameter:
      return "GET_PARAMETER";
    case ff::kGetPluginCaps:
      return "GET_PLUGIN_CAPS";
    case ff::kGetExtendedInfo:
      return "GET_EXTENDED_INFO";
    case ff::kGetParameterType:
      return "GET_PARAMETER_TYPE";
    case ff::kGetInputStatus:
      return "GET_INPUT_STATUS";
    case ff::kProcessOpenGL:
      return "PROCESS_OPENGL";
    case ff::kInstantiateGL:
      return "INSTANTIATE_GL";
    case ff::kDeinstantiateGL:
      return "DEINSTANTIATE_GL";
    case ff::kSetTime:
      return "SET_TIME";
    case ff::kConnect:
      return "CONNECT";
    case ff::kDisconnect:
      return "DISCONNECT";
    case ff::kResize:
      return "RESIZE";
    case ff::kGetNumParameterElements:
      return "GET_NUM_PARAMETER_ELEMENTS";
    case ff::kGetParameterUsage:
      return "GET_PARAMETER_USAGE";
    case ff::kGetPluginShortName:
      return "GET_PLUGIN_SHORT_NAME";
    case ff::kInitialiseV2:
      return "INITIALISE_V2";
    case ff::kGetParameterElementName:
      return "GET_PARAMETER_ELEMENT_NAME";
    case ff::kGetParameterElementValue:
      return "GET_PARAMETER_ELEMENT_VALUE";
    case ff::kSetParameterElementValue:
      return "SET_PARAMETER_ELEMENT_VALUE";
    case ff::kSetBeatInfo:
      return "SET_BEATINFO";
    case ff::kSetHostInfo:
      return "SET_HOSTINFO";
    case ff::kSetSampleRate:
      return "SET_SAMPLERATE";
    case ff::kGetRange:
      return "GET_RANGE";
    case ff::kGetThumbnail:
      return "GET_THUMBNAIL";
    case ff::kGetNumFileParameterExtensions:
      return "GET_NUM_FILE_PARAMETER_EXTENSIONS";
    case ff::kGetFileParameterExtension:
      return "GET_FILE_PARAMETER_EXTENSION";
    case ff::kGetParameterVisibility:
      return "GET_PARAMETER_VISIBILITY";
    case ff::kGetParameterEvents:
      return "GET_PARAMETER_EVENTS";
    case ff::kGetNumElementSeparators:
      return "GET_NUM_ELEMENT_SEPARATORS";
    case ff::kGetSeparatorElementIndex:
      return "GET_SEPARATOR_ELEMENT_INDEX";
    case ff::kEnablePluginCap:
      return "ENABLE_PLUGIN_CAP";
    case ff::kGetParamGroup:
      return "GET_PARAM_GROUP";
    case ff::kGetParamDisplayName:
      return "GET_PARAM_DISPLAY_NAME";
    default:
      return "code " + std::to_string(code);
  }
}

std::string PluginTypeName(uint32_t type) {
  switch (type) {
    case ff::kTypeEffect:
      return "effect";
    case ff::kTypeSource:
      return "source";
    case ff::kTypeMixer:
      return "mixer";
    default:
      return "type " + std::to_string(type);
  }
}

// On failure returns null with the reason in *error. The early returns destroy lib, whose
// destructor unloads whatever module_ already holds, so the handle is stored before plugMain is
// looked up.
std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
  std::unique_ptr<PluginLibrary> lib(new PluginLibrary());
  lib->path_ = path;
#if defined(_WIN32)
  const std::wstring wide = Widen(path);
  wchar_t full[MAX_PATH * 4];
  // LOAD_WITH_ALTERED_SEARCH_PATH needs an absolute path. GetFullPathNameW returns 0 on failure,
  // or the size it needs when the buffer is too small, so the result is used only when n lies
  // between; otherwise the path goes in as given.
  const DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
  // The altered search path lets the plug-in's own folder satisfy its dependencies.
  HMODULE module = LoadLibraryExW(n > 0 && n < MAX_PATH * 4 ? full : wide.c_str(), nullptr,
                                  LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    *error = "cannot load " + path + ": " + LastErrorText();
    return nullptr;
  }
  lib->module_ = module;
#else
  // A bare file name would be looked up on the library path, not in the current folder.
  const std::string local = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves the symbols here, so a missing one fails the load instead of a later call.
  // RTLD_LOCAL keeps this plug-in's symbols from being used to resolve those of libraries loaded
  // after it.
  void* module = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    // Reading dlerror also clears it, so it is called once and kept; it may be null.
    const char* why = dlerror();
    *error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  lib->module_ = module;
#endif
  lib->plugMain_ = FunctionFrom<ff::PlugMainFn>(lib->module_, "plugMain");
  if (!lib->plugMain_) {
    *error = path + " does not export plugMain";
    return nullptr;
  }
  // The log export is optional. It is connected before the first plugMain call, so messages sent
  // during initialisation are caught too.
  lib->setLog_ = FunctionFrom<ff::SetLogCallbackFn>(lib->module_, "SetLogCallback");
  if (lib->setLog_) lib->setLog_(&HostLogCallback);
  return lib;
}

// Wraps an entry point already in the process. No module handle is stored, so the destructor has
// nothing to unload, and the name stands in for the path.
std::unique_ptr<PluginLibrary> PluginLibrary::FromEntry(const std::string& name,
                                                        ff::PlugMainFn plugMain) {
  std::unique_ptr<PluginLibrary> lib(new PluginLibrary());
  lib->path_ = name;
  lib->plugMain_ = plugMain;
  return lib;
}

PluginLibrary::~PluginLibrary() {
  // DEINITIALISE runs code inside the library, so it must come before the unload. The flag skips
  // it when Initialise failed or Deinitialise has already run.
  if (initialised_ && plugMain_) Deinitialise();
  if (!module_) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(module_));
#else
  dlclose(module_);
#endif
}

// The single way into the plug-in. The watch is started after the observer's BeforeCall and ended
// ahead of AfterCall, so it spans the plug-in's own code and not the observer's work.
ff::Mixed PluginLibrary::Call(uint32_t code, ff::Mixed input, void* instance) {
  if (observer_) observer_->BeforeCall(code);
  CallBegins(code, &path_);
  const ff::Mixed answer = plugMain_(code, input, instance);
  CallEnds();
  if (observer_) observer_->AfterCall(code);
  return answer;
}

// Callers without an argument write 0u: a plain 0 converts equally well to an integer and to a
// pointer, and the overload would be ambiguous.
ff::Mixed PluginLibrary::Call(uint32_t code, uint32_t input, void* instance) {
  return Call(code, MixedUInt(input), instance);
}

// Passes the address of a value or record, which needs to live only until the call returns unless
// the plug-in keeps it. The const is cast away because the union's member is a plain void*; some
// requests are answered by writing into the record.
ff::Mixed PluginLibrary::Call(uint32_t code, const void* input, void* instance) {
  ff::Mixed m;
  m.PointerValue = const_cast<void*>(input);
  return Call(code, m, instance);
}

bool PluginLibrary::Initialise() {
  initialised_ = Call(ff::kInitialiseV2, 0u).UIntValue == ff::kSuccess;
  return initialised_;
}

// The flag is cleared whatever the plug-in answers, so the destructor does not send the call a
// second time.
void PluginLibrary::Deinitialise() {
  Call(ff::kDeinitialise, 0u);
  initialised_ = false;
}

// Only GET_INFO is required, and without it the result is false. Extended info and the short name
// are optional and leave empty texts when absent. All texts are copied out of the plug-in's
// records.
bool PluginLibrary::Identity(PluginIdentity* id, std::string* error) {
  const ff::Mixed info = Call(ff::kGetInfo, 0u);
  if (!IsPointerAnswer(info)) {
    *error = "GET_INFO gave no information record";
    return false;
  }
  const auto* rec = static_cast<const ff::PluginInfo*>(info.PointerValue);
  id->apiMajor = rec->APIMajorVersion;
  id->apiMinor = rec->APIMinorVersion;
  id->id = FixedText(rec->PluginUniqueID, sizeof rec->PluginUniqueID);
  id->name = FixedText(rec->PluginName, sizeof rec->PluginName);
  id->type = rec->PluginType;
  const ff::Mixed ext = Call(ff::kGetExtendedInfo, 0u);
  id->hasExtendedInfo = IsPointerAnswer(ext);
  if (id->hasExtendedInfo) {
    const auto* e = static_cast<const ff::PluginExtendedInfo*>(ext.PointerValue);
    id->versionMajor = e->PluginMajorVersion;
    id->versionMinor = e->PluginMinorVersion;
    id->description = e->Description ? e->Description : "";
    id->about = e->About ? e->About : "";
  }
  id->shortName = PointerText(Call(ff::kGetPluginShortName, 0u));
  id->minInputs = Caps(ff::kCapMinInputFrames);
  id->maxInputs = Caps(ff::kCapMaxInputFrames);
  // Only an exact kTrue counts as support, so a failure code reads as no.
  id->setTime = Caps(ff::kCapSetTime) == ff::kTrue;
  id->topLeftTextures = Caps(ff::kCapTopLeftTextureOrientation) == ff::kTrue;
  return true;
}

// Returns the raw answer, whose meaning depends on the capability: a count for the input frames, a
// truth value for the others asked in Identity.
uint32_t PluginLibrary::Caps(uint32_t capability) {
  return Call(ff::kGetPluginCaps, capability).UIntValue;
}

uint32_t PluginLibrary::NumParameters() {
  const uint32_t n = Call(ff::kGetNumParameters, 0u).UIntValue;
  // Callers loop up to this count, so a failure code must not pass for a number of parameters.
  return n == ff::kFail ? 0 : n;
}

std::string PluginLibrary::ParameterName(uint32_t index) {
  return PointerText(Call(ff::kGetParameterName, index));
}

uint32_t PluginLibrary::ParameterType(uint32_t index) {
  return Call(ff::kGetParameterType, index).UIntValue;
}

// Returned undecoded because the parameter's type decides which member of the union is valid;
// Parameters makes that choice.
ff::Mixed PluginLibrary::ParameterDefault(uint32_t index) {
  return Call(ff::kGetParameterDefault, index);
}

bool PluginLibrary::ParameterRange(uint32_t index, float* min, float* max) {
  // The record carries the index in and the limits out. When the plug-in does not answer, *min and
  // *max keep what the caller had.
  ff::RangeRecord range{index, 0.0f, 1.0f};
  if (Call(ff::kGetRange, &range).UIntValue != ff::kSuccess) return false;
  *min = range.min;
  *max = range.max;
  return true;
}

uint32_t PluginLibrary::NumParameterElements(uint32_t index) {
  const uint32_t n = Call(ff::kGetNumParameterElements, index).UIntValue;
  return n == ff::kFail ? 0 : n;
}

std::string PluginLibrary::ParameterElementName(uint32_t index, uint32_t element) {
  ff::ElementRecord rec{index, element};
  return PointerText(Call(ff::kGetParameterElementName, &rec));
}

bool PluginLibrary::ParameterElementValue(uint32_t index, uint32_t element, float* value) {
  ff::ElementRecord rec{index, element};
  // The value comes back as the bits of a float in the integer member: 0x3F800000 is 1.0. The
  // failure code has to be tested before the conversion.
  const uint32_t bits = Call(ff::kGetParameterElementValue, &rec).UIntValue;
  if (bits == ff::kFail) return false;
  *value = ff::BitsFloat(bits);
  return true;
}

std::string PluginLibrary::ParameterGroup(uint32_t index) {
  char buf[256] = {};
  // The plug-in is offered 255 of the 256 zeroed bytes, so the last one stays zero and the text
  // ends even if the plug-in fills its room without a terminator.
  ff::GetStringRecord rec{index, buf, sizeof buf - 1};
  if (Call(ff::kGetParamGroup, &rec).UIntValue != ff::kSuccess) return "";
  return buf;
}

std::string PluginLibrary::ParameterDisplayName(void* instance, uint32_t index) {
  char buf[256] = {};
  ff::GetStringRecord rec{index, buf, sizeof buf - 1};
  if (Call(ff::kGetParamDisplayName, &rec, instance).UIntValue != ff::kSuccess) return "";
  return buf;
}

uint32_t PluginLibrary::ParameterUsage(uint32_t index) {
  return Call(ff::kGetParameterUsage, index).UIntValue;
}

std::vector<std::string> PluginLibrary::FileExtensions(uint32_t index) {
  std::vector<std::string> extensions;
  const ff::Mixed count = Call(ff::kGetNumFileParameterExtensions, index);
  if (count.UIntValue == ff::kFail) return extensions;
  // The cap of 256 bounds the loop when a plug-in reports an absurd count. Empty answers are
  // skipped, so the result can be shorter than the count.
  for (uint32_t e = 0; e < count.UIntValue && e < 256; ++e) {
    ff::ElementRecord rec{index, e};
    const std::string ext = PointerText(Call(ff::kGetFileParameterExtension, &rec));
    if (!ext.empty()) extensions.push_back(ext);
  }
  return extensions;
}

// Asks twice: first with a null buffer to learn the size, then with a buffer of width * height * 4
// bytes. The limit of 16384 a side keeps that at 1 GiB or less.
bool PluginLibrary::Thumbnail(uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba) {
  ff::ThumbnailRecord rec{0, 0, nullptr};
  if (Call(ff::kGetThumbnail, &rec).UIntValue == ff::kFail) return false;
  if (rec.width == 0 || rec.height == 0 || rec.width > 16384 || rec.height > 16384) return false;
  // Copied before the second call, which gets the same record and could change it; the caller is
  // told the size the buffer was made for.
  const uint32_t w = rec.width, h = rec.height;
  rgba->assign(static_cast<size_t>(w) * h * 4, 0);
  rec.rgba = rgba->data();
  if (Call(ff::kGetThumbnail, &rec).UIntValue == ff::kFail) return false;
  *width = w;
  *height = h;
  return true;
}

// Unlike the calls compared with kSuccess, any answer other than kFail counts as done here.
bool PluginLibrary::EnableCap(uint32_t capability) {
  return Call(ff::kEnablePluginCap, capability).UIntValue != ff::kFail;
}

// Reads the whole table in index order, so an entry's position in the vector equals its parameter
// index. With a null instance the display names stay empty, as that query needs one.
std::vector<ParameterInfo> PluginLibrary::Parameters(void* instance) {
  std::vector<ParameterInfo> params;
  const uint32_t n = NumParameters();
  for (uint32_t i = 0; i < n; ++i) {
    ParameterInfo p;
    p.index = i;
    p.name = ParameterName(i);
    p.type = ParameterType(i);
    const ff::Mixed def = ParameterDefault(i);
    // A text default arrives as a pointer and any other as float bits; reading one as the other
    // would give a meaningless number or follow a bad address.
    if (IsTextType(p.type)) {
      p.defaultText = PointerText(def);
    } else {
      p.defaultValue = ff::BitsFloat(def.UIntValue);
    }
    if (!ParameterRange(i, &p.min, &p.max)) {
      p.min = 0.0f;
      p.max = 1.0f;
    }
    if (p.type == ff::kParamOption) {
      const uint32_t count = NumParameterElements(i);
      for (uint32_t e = 0; e < count; ++e) {
        p.options.push_back(ParameterElementName(i, e));
        float v = static_cast<float>(e);
        // An element without a value of its own sends its position, so the third option would send
        // 2.0.
        if (!ParameterElementValue(i, e, &v)) v = static_cast<float>(e);
        p.optionValues.push_back(v);
      }
    }
    if (p.type == ff::kParamBuffer) {
      p.usage = ParameterUsage(i);
      p.bufferSize = NumParameterElements(i);
      if (p.bufferSize == ff::kFail) p.bufferSize = 0;
    }
    if (p.type == ff::kParamFile) p.extensions = FileExtensions(i);
    p.group = ParameterGroup(i);
    if (instance) p.displayName = ParameterDisplayName(instance, i);
    params.push_back(std::move(p));
  }
  return params;
}

// Gives the plug-in's own handle, to be passed back with each instance call and ended with
// Deinstantiate, or null when it failed. Plug-ins make GL objects here, so the context must be
// current.
void* PluginLibrary::Instantiate(const ff::Viewport& viewport) {
  const ff::Mixed answer = Call(ff::kInstantiateGL, &viewport);
  return IsPointerAnswer(answer) ? answer.PointerValue : nullptr;
}

bool PluginLibrary::Deinstantiate(void* instance) {
  return Call(ff::kDeinstantiateGL, 0u, instance).UIntValue == ff::kSuccess;
}

std::string PluginLibrary::ParameterDisplay(void* instance, uint32_t index) {
  return PointerText(Call(ff::kGetParameterDisplay, index, instance));
}

bool PluginLibrary::SetParameter(void* instance, uint32_t index, float value) {
  ff::SetParameterRecord rec;
  rec.ParameterNumber = index;
  // The float travels as its bits in the integer member, so 0.5 is sent as 0x3F000000. A numeric
  // conversion would send 0.
  rec.NewParameterValue = MixedUInt(ff::FloatBits(value));
  return Call(ff::kSetParameter, &rec, instance).UIntValue == ff::kSuccess;
}

// Sends the same code as SetParameter, but with a pointer in the union, so it fits only text and
// file parameters. The text is lent, not copied, on this side.
bool PluginLibrary::SetParameterText(void* instance, uint32_t index, const char* text) {
  ff::SetParameterRecord rec;
  rec.ParameterNumber = index;
  rec.NewParameterValue.PointerValue = const_cast<char*>(text);
  return Call(ff::kSetParameter, &rec, instance).UIntValue == ff::kSuccess;
}

float PluginLibrary::GetParameter(void* instance, uint32_t index) {
  return ff::BitsFloat(Call(ff::kGetParameter, index, instance).UIntValue);
}

// The double is passed by address and its value is left as it is, so the caller must already have
// it in the unit the plug-in expects.
bool PluginLibrary::SetTime(void* instance, double hostTime) {
  return Call(ff::kSetTime, &hostTime, instance).UIntValue == ff::kSuccess;
}

bool PluginLibrary::SetBeatInfo(void* instance, float bpm, float barPhase) {
  ff::BeatInfo beat{bpm, barPhase};
  return Call(ff::kSetBeatInfo, &beat, instance).UIntValue == ff::kSuccess;
}

bool PluginLibrary::SetHostInfo(void* instance, const char* name, const char* version) {
  ff::HostInfo info{name, version};
  return Call(ff::kSetHostInfo, &info, instance).UIntValue == ff::kSuccess;
}

bool PluginLibrary::Resize(void* instance, const ff::Viewport& viewport) {
  return Call(ff::kResize, &viewport, instance).UIntValue == ff::kSuccess;
}

uint32_t PluginLibrary::InputStatus(void* instance, uint32_t input) {
  return Call(ff::kGetInputStatus, input, instance).UIntValue;
}

bool PluginLibrary::Process(void* instance, ff::ProcessOpenGL* frame) {
  return Call(ff::kProcessOpenGL, frame, instance).UIntValue == ff::kSuccess;
}

bool PluginLibrary::Connect(void* instance) {
  return Call(ff::kConnect, 0u, instance).UIntValue == ff::kSuccess;
}

bool PluginLibrary::Disconnect(void* instance) {
  return Call(ff::kDisconnect, 0u, instance).UIntValue == ff::kSuccess;
}

bool PluginLibrary::SetSampleRate(void* instance, uint32_t rate) {
  return Call(ff::kSetSampleRate, rate, instance).UIntValue == ff::kSuccess;
}

bool PluginLibrary::ParameterVisible(void* instance, uint32_t index) {
  return Call(ff::kGetParameterVisibility, index, instance).UIntValue == ff::kTrue;
}

bool PluginLibrary::SetParameterElementValue(void* instance, uint32_t index, uint32_t element,
                                             float value) {
  ff::SetElementRecord rec;
  rec.ParameterNumber = index;
  rec.ElementNumber = element;
  rec.NewParameterValue = MixedUInt(ff::FloatBits(value));
  return Call(ff::kSetParameterElementValue, &rec, instance).UIntValue == ff::kSuccess;
}

// Asks with no room and no buffer, so only the count comes back. -1 means the plug-in does not
// support the request, while 0 means no events are waiting.
int PluginLibrary::ParameterEventCount(void* instance) {
  ff::ParameterEvents events{0, nullptr};
  if (Call(ff::kGetParameterEvents, &events, instance).UIntValue != ff::kSuccess) return -1;
  return static_cast<int>(events.count);
}

bool PluginLibrary::ParameterEvents(void* instance, uint32_t room,
                                    std::vector<ff::ParamEventRecord>* events) {
  std::vector<ff::ParamEventRecord> records(room, ff::ParamEventRecord{0, 0});
  ff::ParameterEvents request{room, records.data()};
  if (Call(ff::kGetParameterEvents, &request, instance).UIntValue != ff::kSuccess) return false;
  // The plug-in may report more events than it had room for. With room 4, a count of 7 keeps 4
  // records and a count of 2 keeps 2.
  records.resize(std::min(request.count, room));
  *events = std::move(records);
  return true;
}

// Sends the same code as GetParameter but reads the answer as a pointer, so it must be used only
// for text and file parameters.
std::string PluginLibrary::ParameterText(void* instance, uint32_t index) {
  const ff::Mixed answer = Call(ff::kGetParameter, index, instance);
  if (!IsPointerAnswer(answer)) return "";
  return static_cast<const char*>(answer.PointerValue);
}

std::vector<std::string> TakePluginLog() {
  PluginLog& log = Log();
  std::lock_guard<std::mutex> lock(log.mutex);
  std::vector<std::string> lines;
  // The swap takes the lines and empties the log under one lock, so a line logged meanwhile is
  // neither lost nor returned twice.
  lines.swap(log.lines);
  return lines;
}

// Affects only the copy on stderr; lines are still stored for TakePluginLog.
void SetPluginLogEcho(bool echo) {
  PluginLog& log = Log();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.echo = echo;
}

}  // namespace zulhost
