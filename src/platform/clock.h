// Monotonic clock with nanosecond resolution.
#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds on a monotonic clock (steady, never jumps back).
int64_t MonotonicNs();

inline double MonotonicSeconds() { return static_cast<double>(MonotonicNs()) / 1e9; }

}  // namespace platform
