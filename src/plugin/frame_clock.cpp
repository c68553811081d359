#include "plugin/frame_clock.h"

#include <cmath>
#include <cstdlib>

namespace zul {

void FrameClock::Update(bool demoClock, int64_t nowNs) {
  // Counting wraps like the 32-bit counter it is instead of overflowing.
  frame = static_cast<int32_t>(static_cast<uint32_t>(frame) + 1u);
  if (demoClock) {
    const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
    float d = t - previousTime;
    if (d > 0.25f) {
      d = 0.25f;
    } else if (!(d > 0.0f)) {  // also catches NaN
      d = 0.0f;
    }
    time = t;
    deltaTime = d;
    previousTime = t;
  } else {
    const float t = static_cast<float>(nowNs - startNs) / 1000000.0f / 1000.0f;
    deltaTime = t - previousTime;
    previousTime = t;
    time = t;
  }
}

bool DemoClockEnabled() {
  static const bool enabled = std::getenv("FX_DEMO_CLOCK") != nullptr;
  return enabled;
}

}  // namespace zul
