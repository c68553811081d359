// The dispatch behind the exported plugMain, callable directly by tests.
#pragma once

#include <cstdint>

#include "kit/ffgl.h"

namespace kit {

ff::Mixed Dispatch(uint32_t code, ff::Mixed input, void* instance);
// Drops the prototype and every live instance without GL calls (tests only).
void ResetForTests();

}  // namespace kit
