/*
 * Advances a clock state by one frame, from either the host's time or a nanosecond count, keeping
 * previousTime for the next call's delta.
 */
#include "plugin/frame_clock.h"

#include <cmath>
#include <cstdlib>

namespace zul {

void UpdateFrameClock(kit::ClockState& clock, bool demoClock, int64_t nowNs) {
  // Counting wraps like the 32-bit counter it is instead of overflowing.
  clock.frame = static_cast<int32_t>(static_cast<uint32_t>(clock.frame) + 1u);
  if (demoClock) {
    const float t = static_cast<float>(std::fmod(clock.hostTime, 4096.0));
    float d = t - clock.previousTime;
    if (d > 0.25f) {
      d = 0.25f;
    } else if (!(d > 0.0f)) {  // also catches NaN
      // A wrap also lands here: going from 4095.9 to 0.1 gives a negative difference, so that
      // frame's step is zero.
      d = 0.0f;
    }
    clock.time = t;
    clock.deltaTime = d;
    clock.previousTime = t;
  } else {
    const float t = static_cast<float>(nowNs - clock.startNs) / 1000000.0f / 1000.0f;
    clock.deltaTime = t - clock.previousTime;
    clock.previousTime = t;
    clock.time = t;
  }
}

bool DemoClockEnabled() {
  static const bool enabled = std::getenv("FX_DEMO_CLOCK") != nullptr;
  return enabled;
}

}  // namespace zul
