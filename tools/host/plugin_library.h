// An FFGL 2 plug-in loaded by path, and typed helpers for every call of its plugMain table.
// Every call goes through Call(), where an observer (the host contract check) sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/ffgl.h"
#include "tools/host/parameters.h"

namespace zulhost {

// Sees every plugMain call, just before and just after it.
class CallObserver {
 public:
  virtual ~CallObserver() = default;
  virtual void BeforeCall(uint32_t code) = 0;
  virtual void AfterCall(uint32_t code) = 0;
};

// Name of a plugMain function code ("PROCESS_OPENGL"), for messages.
std::string CodeName(uint32_t code);

struct PluginIdentity {
  std::string name;  // from the fixed 16 bytes, up to the first NUL
  std::string id;    // from the fixed 4 bytes
  uint32_t apiMajor = 0, apiMinor = 0;
  uint32_t type = 0;  // ff::PluginType
  bool hasExtendedInfo = false;
  uint32_t versionMajor = 0, versionMinor = 0;
  std::string description, about;
  std::string shortName;
  uint32_t minInputs = 0, maxInputs = 0;
  bool setTime = false;  // answers FF_TRUE to the set-time capability
  bool topLeftTextures = false;
};
std::string PluginTypeName(uint32_t type);

class PluginLibrary {
 public:
  // Loads the library and resolves plugMain (required) and SetLogCallback (optional, installed
  // at once so that log lines reach the host's log).
  static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);
  // A plug-in built into the host itself: its plugMain called directly, `name` standing for
  // the path in messages. Nothing is loaded or unloaded.
  static std::unique_ptr<PluginLibrary> FromEntry(const std::string& name, ff::PlugMainFn plugMain);
  // Deinitialises when still initialised, then unloads. Makes no GL call.
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const std::string& path() const { return path_; }
  bool hasLogCallback() const { return setLog_ != nullptr; }
  void SetObserver(CallObserver* observer) { observer_ = observer; }

  ff::Mixed Call(uint32_t code, ff::Mixed input, void* instance = nullptr);
  ff::Mixed Call(uint32_t code, uint32_t input, void* instance = nullptr);
  ff::Mixed Call(uint32_t code, const void* input, void* instance = nullptr);

  // Library-level calls, answered by the prototype.
  bool Initialise();  // INITIALISE_V2
  void Deinitialise();
  bool Identity(PluginIdentity* identity, std::string* error);
  uint32_t Caps(uint32_t capability);
  uint32_t NumParameters();
  std::string ParameterName(uint32_t index);
  uint32_t ParameterType(uint32_t index);
  ff::Mixed ParameterDefault(uint32_t index);
  bool ParameterRange(uint32_t index, float* min, float* max);
  uint32_t NumParameterElements(uint32_t index);
  std::string ParameterElementName(uint32_t index, uint32_t element);
  bool ParameterElementValue(uint32_t index, uint32_t element, float* value);
  std::string ParameterGroup(uint32_t index);
  uint32_t ParameterUsage(uint32_t index);
  // A file parameter's extensions (codes 43 and 44); empty when it declares none.
  std::vector<std::string> FileExtensions(uint32_t index);
  // GET_THUMBNAIL: its size asked with no buffer, then its pixels (RGBA8, as the plug-in gives
  // them); false when the plug-in has none.
  bool Thumbnail(uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba);
  bool EnableCap(uint32_t capability);
  // Every parameter's entry; display names are asked for only when `instance` is given.
  std::vector<ParameterInfo> Parameters(void* instance);

  // Instance calls.
  void* Instantiate(const ff::Viewport& viewport);  // null on failure
  bool Deinstantiate(void* instance);
  std::string ParameterDisplayName(void* instance, uint32_t index);  // code 51
  std::string ParameterDisplay(void* instance, uint32_t index);      // code 7
  bool SetParameter(void* instance, uint32_t index, float value);
  bool SetParameterText(void* instance, uint32_t index, const char* text);
  float GetParameter(void* instance, uint32_t index);
  bool SetTime(void* instance, double hostTime);
  bool SetBeatInfo(void* instance, float bpm, float barPhase);
  bool SetHostInfo(void* instance, const char* name, const char* version);
  bool Resize(void* instance, const ff::Viewport& viewport);
  uint32_t InputStatus(void* instance, uint32_t input);
  bool Process(void* instance, ff::ProcessOpenGL* frame);
  bool Connect(void* instance);
  bool Disconnect(void* instance);
  bool SetSampleRate(void* instance, uint32_t rate);
  bool ParameterVisible(void* instance, uint32_t index);
  bool SetParameterElementValue(void* instance, uint32_t index, uint32_t element, float value);
  // The number of pending parameter events, or -1 when the call fails.
  int ParameterEventCount(void* instance);
  // Up to `room` pending parameter events; false when the call fails.
  bool ParameterEvents(void* instance, uint32_t room, std::vector<ff::ParamEventRecord>* events);
  // GET_PARAMETER of a text or file parameter: the text the answer points at.
  std::string ParameterText(void* instance, uint32_t index);

 private:
  PluginLibrary() = default;
  std::string path_;
  void* module_ = nullptr;
  ff::PlugMainFn plugMain_ = nullptr;
  ff::SetLogCallbackFn setLog_ = nullptr;
  CallObserver* observer_ = nullptr;
  bool initialised_ = false;
};

// Log lines sent by plug-ins through SetLogCallback. The callback carries no context, so the
// log is process-wide. Lines are echoed to stderr (prefixed "plugin: ") unless echo is off.
std::vector<std::string> TakePluginLog();
void SetPluginLogEcho(bool echo);

// True when a pointer-valued answer holds a pointer rather than null or FF_FAIL.
bool IsPointerAnswer(ff::Mixed answer);

}  // namespace zulhost
