// Per-instance frame clock: the shaders' `time`, `deltaTime` and `frame`.
#pragma once

#include <cstdint>

namespace zul {

struct FrameClock {
  int32_t frame = 0;
  float time = 0.0f;
  float deltaTime = 0.0f;
  float previousTime = 0.0f;
  int64_t startNs = 0;    // monotonic instant of construction
  double hostTime = 0.0;  // last time the host sent; 0 until it sends one

  // Advances the clock by one frame. With the demo clock the shader time follows the host's
  // transport (wrapping every 4096 s, steps limited to 0..0.25 s); otherwise it is wall-clock
  // seconds since construction.
  void Update(bool demoClock, int64_t nowNs);
};

// "FX_DEMO_CLOCK" present in the environment (any value). Read once per process, at the first
// call, and never again.
bool DemoClockEnabled();

}  // namespace zul
