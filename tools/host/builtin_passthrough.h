// A pass-through effect built into zulhost: it draws its one input unchanged with one
// full-screen triangle, as a plug-in would (its own program and vertex array, made at
// INSTANTIATE_GL and released at DEINSTANTIATE_GL, every binding restored after the frame).
// bench times plug-ins against it when no --baseline is given, so that it runs wherever
// zulhost does (the demo build, the release archives).
#pragma once

#include <cstdint>

#include "kit/ffgl.h"

namespace zulhost {

// What messages call it in place of a path.
constexpr const char* kBuiltInPassThroughName = "built-in pass-through";

ff::Mixed BuiltInPassThroughMain(uint32_t code, ff::Mixed input, void* instance);

}  // namespace zulhost
