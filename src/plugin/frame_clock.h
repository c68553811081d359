// Per-instance frame clock: how the kit's clock state (`time`, `deltaTime`, `frame`) advances
// each frame.
#pragma once

#include <cstdint>

#include "kit/clock_state.h"

namespace zul {

// Advances the clock by one frame. With the demo clock the shader time follows the host's
// transport (wrapping every 4096 s, steps limited to 0..0.25 s); otherwise it is wall-clock
// seconds since construction.
void UpdateFrameClock(kit::ClockState& clock, bool demoClock, int64_t nowNs);

// "FX_DEMO_CLOCK" present in the environment (any value). Read once per process, at the first
// call, and never again.
bool DemoClockEnabled();

}  // namespace zul
