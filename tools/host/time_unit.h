// The unit a host sends its time in with SET_TIME: the field's main host sends milliseconds,
// older host libraries and some open hosts seconds. zulhost sends milliseconds unless told.
#pragma once

namespace zulhost {

enum class TimeUnit { kMilliseconds, kSeconds };

// The value SET_TIME carries for a host clock at `seconds`.
inline double HostTimeValue(double seconds, TimeUnit unit) {
  return unit == TimeUnit::kMilliseconds ? seconds * 1000.0 : seconds;
}

}  // namespace zulhost
