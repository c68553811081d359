// The host's time in seconds. Hosts disagree on the unit of SET_TIME: the field's main host sends
// milliseconds, older host libraries and some open hosts seconds. Nothing in the call says which,
// so the unit is read off the host's own steps: the median of its last few forward steps is a
// frame interval, and above 1 it can only be milliseconds (in seconds that would be under one
// frame a second), below 1 only seconds (in milliseconds, over a thousand frames a second). The
// host's values decide it, never the wall clock, so that an offline host rendering slower than
// real time is read right too.
//
// A seek or a pause is one large step and a step back is no forward step at all: neither moves
// the median of several. Values that are no time (not finite, or beyond ±1e12 in either unit: an
// uninitialised double) are refused and change nothing. No GL.
#pragma once

#include <array>
#include <cstdint>

namespace kit {

enum class HostTimeUnit : uint8_t { kUnknown, kSeconds, kMilliseconds };

class HostTimeReader {
 public:
  // Forward steps that must have been seen before the unit is decided, and how many of the
  // newest the median is taken over.
  static constexpr int kStepsToDecide = 3;
  static constexpr int kStepsKept = 7;
  static constexpr double kLargestTime = 1e12;

  // One value as the host sent it. False, and nothing changes, for a value that is no time.
  bool Take(double hostValue);
  // For a caller that knows the unit of what it sends (a test in the same process): the unit is
  // no longer read off the steps.
  void FixUnit(HostTimeUnit unit);

  HostTimeUnit Unit() const { return unit_; }
  // True once a time has arrived and its unit is known; Seconds() is the newest time then, and
  // 0 before.
  bool Known() const { return unit_ != HostTimeUnit::kUnknown && haveValue_; }
  double Seconds() const;

 private:
  void Decide();

  double last_ = 0.0;  // the newest value, as the host sent it
  bool haveValue_ = false;
  bool fixed_ = false;
  HostTimeUnit unit_ = HostTimeUnit::kUnknown;
  std::array<double, kStepsKept> steps_{};  // the newest forward steps, a ring
  int stepCount_ = 0;                       // how many of steps_ hold a step
  int nextStep_ = 0;
};

}  // namespace kit
