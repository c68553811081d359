// FFGL 2 binary interface: the codes, records and constants that a plug-in and a host agree on.
// Plain C layout; shared by the plug-in kit and by zulhost.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define FF_EXPORT extern "C" __declspec(dllexport)
#else
#define FF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace ff {

union Mixed {
  uint32_t UIntValue;
  void* PointerValue;
};
static_assert(sizeof(Mixed) == sizeof(void*), "FFMixed is pointer sized");

using Result = uint32_t;
constexpr Result kSuccess = 0;
constexpr Result kFail = 0xFFFFFFFFu;
constexpr uint32_t kTrue = 1;
constexpr uint32_t kFalse = 0;

enum PluginType : uint32_t { kTypeEffect = 0, kTypeSource = 1, kTypeMixer = 2 };

enum Capability : uint32_t {
  kCapSetTime = 5,
  kCapMinInputFrames = 10,
  kCapMaxInputFrames = 11,
  kCapTopLeftTextureOrientation = 16,
};

enum ParamType : uint32_t {
  kParamBoolean = 0,
  kParamEvent = 1,
  kParamRed = 2,
  kParamGreen = 3,
  kParamBlue = 4,
  kParamXPos = 5,
  kParamYPos = 6,
  kParamStandard = 10,
  kParamOption = 11,
  kParamBuffer = 12,
  kParamInteger = 13,
  kParamFile = 14,
  kParamText = 100,
  kParamHue = 200,
  kParamSaturation = 201,
  kParamBrightness = 202,
  kParamAlpha = 203,
};

enum InputStatus : uint32_t { kInputNotInUse = 0, kInputInUse = 1 };
enum ParamUsage : uint32_t { kUsageStandard = 0, kUsageFFT = 1 };

enum Code : uint32_t {
  kGetInfo = 0,
  kDeinitialise = 2,
  kGetNumParameters = 4,
  kGetParameterName = 5,
  kGetParameterDefault = 6,
  kGetParameterDisplay = 7,
  kSetParameter = 8,
  kGetParameter = 9,
  kGetPluginCaps = 10,
  kGetExtendedInfo = 13,
  kGetParameterType = 15,
  kGetInputStatus = 16,
  kProcessOpenGL = 17,
  kInstantiateGL = 18,
  kDeinstantiateGL = 19,
  kSetTime = 20,
  kConnect = 21,
  kDisconnect = 22,
  kResize = 23,
  kGetNumParameterElements = 31,
  kGetParameterUsage = 32,
  kGetPluginShortName = 33,
  kInitialiseV2 = 34,
  kGetParameterElementName = 35,
  kGetParameterElementValue = 36,
  kSetParameterElementValue = 37,
  kSetBeatInfo = 38,
  kSetHostInfo = 39,
  kSetSampleRate = 40,
  kGetRange = 41,
  kGetThumbnail = 42,
  kGetNumFileParameterExtensions = 43,  // a file parameter's extension count (index in)
  kGetFileParameterExtension = 44,      // {param, extension} -> its text
  kGetParameterVisibility = 45,
  kGetParameterEvents = 46,
  kGetNumElementSeparators = 47,
  kGetSeparatorElementIndex = 48,
  kEnablePluginCap = 49,
  kGetParamGroup = 50,
  kGetParamDisplayName = 51,
};

// Records, natural alignment.
struct PluginInfo {
  uint32_t APIMajorVersion;
  uint32_t APIMinorVersion;
  char PluginUniqueID[4];
  char PluginName[16];
  uint32_t PluginType;
};

struct PluginExtendedInfo {
  uint32_t PluginMajorVersion;
  uint32_t PluginMinorVersion;
  const char* Description;
  const char* About;
  uint32_t FreeFrameExtendedDataSize;
  void* FreeFrameExtendedDataBlock;
};

struct Viewport {
  uint32_t x, y, width, height;
};

struct TextureRecord {
  uint32_t Width, Height;
  uint32_t HardwareWidth, HardwareHeight;
  uint32_t Handle;
};

struct ProcessOpenGL {
  uint32_t numInputTextures;
  TextureRecord** inputTextures;
  uint32_t HostFBO;
};

struct SetParameterRecord {
  uint32_t ParameterNumber;
  Mixed NewParameterValue;
};

struct ElementRecord {
  uint32_t ParameterNumber;
  uint32_t ElementNumber;
};

struct SetElementRecord {
  uint32_t ParameterNumber;
  uint32_t ElementNumber;
  Mixed NewParameterValue;
};

struct BeatInfo {
  float bpm;
  float barPhase;
};

struct HostInfo {
  const char* name;
  const char* version;
};

struct RangeRecord {
  uint32_t parameterNumber;
  float min;
  float max;
};

struct ThumbnailRecord {
  uint32_t width;
  uint32_t height;
  void* rgba;
};

// GET_PARAMETER_EVENTS: the host says in `count` how many records `events` has room for; the
// plug-in writes up to that many and sets `count` to the number written.
struct ParameterEvents {
  uint32_t count;
  void* events;
};

// One parameter event: what changed of one parameter, as flag bits.
struct ParamEventRecord {
  uint32_t ParameterNumber;
  uint64_t eventFlags;
};
constexpr uint64_t kEventVisibility = 0x01;
constexpr uint64_t kEventDisplayName = 0x02;
constexpr uint64_t kEventValue = 0x04;
constexpr uint64_t kEventElements = 0x08;

struct GetStringRecord {
  uint32_t parameterNumber;
  char* address;
  uint32_t maxToWrite;
};

using PlugMainFn = Mixed (*)(uint32_t code, Mixed input, void* instance);
using LogFn = void (*)(char* message);
using SetLogCallbackFn = void (*)(LogFn);

// Floats cross the boundary as their bit pattern; memcpy is the defined way to reinterpret it.
inline uint32_t FloatBits(float f) {
  static_assert(sizeof(float) == sizeof(uint32_t), "float is 32 bits");
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float BitsFloat(uint32_t u) {
  float f = 0.0f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace ff
