/*
 * Reads steady_clock, whose epoch is unspecified, so only differences between readings carry
 * meaning.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

int64_t MonotonicNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
