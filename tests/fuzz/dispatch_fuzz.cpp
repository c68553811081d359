// libFuzzer target: random sequences of plugMain calls against the ripple, with a GL context
// (EGL surfaceless on llvmpipe) so that live instances are made, fed, resized, rendered and
// released as well as refused. Each step takes six bytes: a code, a 32-bit value and a byte
// that says how the input is passed (as a number, as null, or as a record built from the
// value) and which instance is named (none, a made-up pointer, or one of the live instances).
// After every call the GL context must be back in the host's state with no GL error; a broken
// host contract aborts, so the fuzzer reports it like a crash. Whatever an input left alive is
// released at its end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/ffgl.h"
#include "platform/gl.h"
#include "tools/host/contract.h"
#include "tools/host/gl_context.h"

extern "C" ff::Mixed plugMain(uint32_t code, ff::Mixed input, void* instance);

namespace {

constexpr int kInputW = 40, kInputH = 24;
constexpr int kOutputW = 37, kOutputH = 21;
constexpr size_t kMaxLive = 2;

struct alignas(16) RecordBuffer {
  unsigned char bytes[64];
};

// The host side: one context, one input texture, one output framebuffer, made once.
struct Host {
  std::unique_ptr<zulhost::GlContext> context;
  GLuint input = 0;
  GLuint outputTexture = 0;
  GLuint output = 0;
  bool ok = false;
};

Host& TheHost() {
  static Host host;
  static bool made = false;
  if (made) return host;
  made = true;
  std::string error;
  host.context = zulhost::GlContext::Create(false, &error);
  if (!host.context) {
    std::fprintf(stderr, "fuzz: no GL context (%s); live instances are left out\n", error.c_str());
    return host;
  }
  std::vector<unsigned char> pixels(kInputW * kInputH * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<unsigned char>((i % 4 == 3) ? 255 : (i * 37) % 200);
  }
  glGenTextures(1, &host.input);
  glBindTexture(GL_TEXTURE_2D, host.input);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kInputW, kInputH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glGenTextures(1, &host.outputTexture);
  glBindTexture(GL_TEXTURE_2D, host.outputTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kOutputW, kOutputH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &host.output);
  glBindFramebuffer(GL_FRAMEBUFFER, host.output);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, host.outputTexture,
                         0);
  host.ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  zulhost::DrainGlErrors();
  return host;
}

// The state a host hands over and expects back: its framebuffer and viewport, nothing else.
zulhost::HostState HostStateFor(GLuint fbo) {
  zulhost::HostState s;
  s.framebuffer = fbo;
  s.viewport[2] = kOutputW;
  s.viewport[3] = kOutputH;
  return s;
}

void CheckContract(uint32_t code, const zulhost::HostState& expected) {
  const std::string differences = zulhost::DescribeStateDifferences(expected);
  const std::vector<std::string> errors = zulhost::DrainGlErrors();
  if (differences.empty() && errors.empty()) return;
  std::fprintf(stderr, "host contract broken after code %u:\n%s", code, differences.c_str());
  for (const std::string& e : errors) std::fprintf(stderr, "GL error %s\n", e.c_str());
  std::abort();
}

// Codes whose input is a pointer to a record: a host passes null or a valid record there,
// never a number.
bool TakesPointer(uint32_t code) {
  switch (code) {
    case ff::kSetParameter: case ff::kProcessOpenGL: case ff::kInstantiateGL:
    case ff::kSetTime: case ff::kResize: case ff::kGetParameterElementName:
    case ff::kGetParameterElementValue: case ff::kSetParameterElementValue:
    case ff::kSetBeatInfo: case ff::kSetHostInfo: case ff::kGetRange: case ff::kGetThumbnail:
    case ff::kGetParameterEvents: case ff::kGetParamGroup: case ff::kGetParamDisplayName:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char scratch[64];
  Host& host = TheHost();
  std::vector<void*> live;
  const zulhost::HostState idle = HostStateFor(0);
  if (host.ok) glViewport(0, 0, kOutputW, kOutputH);

  while (size >= 6) {
    uint32_t code = data[0] % 64u;
    uint32_t value = 0;
    std::memcpy(&value, data + 1, 4);
    const uint8_t how = data[5];
    data += 6;
    size -= 6;
    // Instantiation needs the context, and each one costs a compile: a few per input.
    if (code == ff::kInstantiateGL && (!host.ok || live.size() >= kMaxLive)) {
      code = ff::kGetNumParameters;
    }

    RecordBuffer record;
    for (size_t i = 0; i < sizeof record.bytes; ++i) {
      record.bytes[i] = static_cast<unsigned char>(value >> ((i % 4) * 8));
    }
    // Records a host builds with sensible shapes and fuzzed contents.
    ff::Viewport viewport{0, 0, value & 0x1FFu, (value >> 9) & 0x1FFu};
    ff::TextureRecord texture{(value & 0x3Fu), ((value >> 6) & 0x3Fu), kInputW, kInputH,
                              (value & 0x80000000u) ? 0u : host.input};
    if (value & 0x40000000u) texture = {kInputW, kInputH, kInputW, kInputH, host.input};
    ff::TextureRecord* textures[2] = {&texture, (value & 0x20000000u) ? nullptr : &texture};
    ff::ProcessOpenGL frame{value % 3u, textures, host.output};
    const double seconds = static_cast<double>(value % 100000u) / 60.0;
    const ff::SetParameterRecord setParam{how & 0x1Fu, [value] {
                                            ff::Mixed m;
                                            m.PointerValue = nullptr;
                                            m.UIntValue = value;
                                            return m;
                                          }()};
    const ff::BeatInfo beat{ff::BitsFloat(value), ff::BitsFloat(value ^ 0x5A5A5A5Au)};

    ff::Mixed input;
    input.PointerValue = nullptr;
    int form = how % 3;
    if (form == 0 && TakesPointer(code)) form = 2;
    switch (form) {
      case 0: input.UIntValue = value; break;
      case 1: input.PointerValue = nullptr; break;
      default: {
        input.PointerValue = record.bytes;
        if (code == ff::kSetHostInfo) {
          const ff::HostInfo info{scratch, nullptr};  // a host's own strings
          std::memcpy(record.bytes, &info, sizeof info);
          scratch[sizeof scratch - 1] = '\0';
        }
        if (code == ff::kGetParamGroup || code == ff::kGetParamDisplayName) {
          // A host's string record points at its own buffer of the size it names.
          ff::GetStringRecord rec{value % 40u, scratch,
                                 static_cast<uint32_t>((value >> 8) % sizeof scratch)};
          std::memcpy(record.bytes, &rec, sizeof rec);
        }
        if (code == ff::kInstantiateGL || code == ff::kResize) input.PointerValue = &viewport;
        if (code == ff::kProcessOpenGL) input.PointerValue = &frame;
        if (code == ff::kSetTime) input.PointerValue = const_cast<double*>(&seconds);
        if (code == ff::kSetParameter) input.PointerValue = const_cast<ff::SetParameterRecord*>(&setParam);
        if (code == ff::kSetBeatInfo) input.PointerValue = const_cast<ff::BeatInfo*>(&beat);
        break;
      }
    }

    void* instance = nullptr;
    if (how & 0x80) {
      instance = reinterpret_cast<void*>(static_cast<uintptr_t>(value) | 1u);  // not ours
    } else if ((how & 0x40) && !live.empty()) {
      instance = live[value % live.size()];
    }

    // A host binds its output framebuffer and viewport around PROCESS_OPENGL.
    const bool process = code == ff::kProcessOpenGL && host.ok;
    if (process) glBindFramebuffer(GL_FRAMEBUFFER, host.output);
    const ff::Mixed answer = plugMain(code, input, instance);
    if (host.ok) CheckContract(code, process ? HostStateFor(host.output) : idle);
    if (process) glBindFramebuffer(GL_FRAMEBUFFER, 0);

    if (code == ff::kInstantiateGL && answer.UIntValue != ff::kFail && answer.PointerValue) {
      live.push_back(answer.PointerValue);
    }
    if (code == ff::kDeinstantiateGL) {
      for (size_t i = 0; i < live.size(); ++i) {
        if (live[i] == instance) {
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
  }

  for (void* instance : live) {
    ff::Mixed none;
    none.PointerValue = nullptr;
    plugMain(ff::kDeinstantiateGL, none, instance);
    CheckContract(ff::kDeinstantiateGL, idle);
  }
  return 0;
}
