// The per-instance frame clock that the kit keeps and sends as the shaders' `time`,
// `deltaTime` and `frame`. How it advances each frame is the plug-in's affair: the kit calls
// its AdvanceClock hook (plugin.h) and stores the host's time here as it arrives.
#pragma once

#include <cstdint>

namespace kit {

struct ClockState {
  int32_t frame = 0;
  float time = 0.0f;
  float deltaTime = 0.0f;
  float previousTime = 0.0f;
  int64_t startNs = 0;    // monotonic instant of construction
  // The host's newest time in seconds, whatever unit it sends (host_time.h); 0 and not known
  // until a time has come and its unit is known.
  double hostTime = 0.0;
  bool hostTimeKnown = false;
};

}  // namespace kit
