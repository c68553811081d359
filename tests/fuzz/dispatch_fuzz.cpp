// libFuzzer target: random sequences of plugMain calls against the ripple's prototype, without
// a GL context. Each step takes six bytes: a code, a 32-bit value and how the input is passed
// (as a number, as null, or as a record filled with fuzz bytes). Instances are null or made-up
// pointers, which plugMain must refuse without touching them. GL instantiation is left out:
// it needs a context, and the GPU tests cover it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kit/ffgl.h"

extern "C" ff::Mixed plugMain(uint32_t code, ff::Mixed input, void* instance);

namespace {

struct alignas(16) RecordBuffer {
  unsigned char bytes[64];
};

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
  while (size >= 6) {
    uint32_t code = data[0] % 64u;
    uint32_t value = 0;
    std::memcpy(&value, data + 1, 4);
    const uint8_t how = data[5];
    data += 6;
    size -= 6;
    if (code == ff::kInstantiateGL) code = ff::kGetNumParameters;

    RecordBuffer record;
    for (size_t i = 0; i < sizeof record.bytes; ++i) {
      record.bytes[i] = static_cast<unsigned char>(value >> ((i % 4) * 8));
    }
    ff::Mixed input;
    input.PointerValue = nullptr;
    int form = how % 3;
    if (form == 0 && TakesPointer(code)) form = 2;
    switch (form) {
      case 0: input.UIntValue = value; break;
      case 1: input.PointerValue = nullptr; break;
      default: {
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
        input.PointerValue = record.bytes;
        break;
      }
    }
    void* instance = (how & 0x80) ? reinterpret_cast<void*>(static_cast<uintptr_t>(value) | 1u)
                                  : nullptr;
    plugMain(code, input, instance);
  }
  return 0;
}
