/*
 * Take turns each rise between accepted values into a step in the ring and has Decide set the unit
 * from the median step; Seconds scales the newest value by that unit.
 */
#include "kit/host_time.h"

#include <algorithm>
#include <cmath>

namespace kit {

bool HostTimeReader::Take(double hostValue) {
  if (!std::isfinite(hostValue) || std::fabs(hostValue) > kLargestTime) return false;
  if (haveValue_ && hostValue > last_) {
    steps_[static_cast<size_t>(nextStep_)] = hostValue - last_;
    nextStep_ = (nextStep_ + 1) % kStepsKept;
    stepCount_ = std::min(stepCount_ + 1, kStepsKept);
    Decide();
  }
  // Stored after a step back too, so the next forward step is measured from the new position.
  last_ = hostValue;
  haveValue_ = true;
  return true;
}

void HostTimeReader::FixUnit(HostTimeUnit unit) {
  unit_ = unit;
  fixed_ = unit != HostTimeUnit::kUnknown;
}

void HostTimeReader::Decide() {
  if (fixed_ || stepCount_ < kStepsToDecide) return;
  std::array<double, kStepsKept> sorted = steps_;
  const auto end = sorted.begin() + stepCount_;
  const auto middle = sorted.begin() + stepCount_ / 2;
  std::nth_element(sorted.begin(), middle, end);
  double median = *middle;  // for an even count, the mean of the two middle steps
  // Everything before middle is no larger than it, so steps 33, 33, 40, 90 give 40 and 33: median
  // 36.5, milliseconds.
  if (stepCount_ % 2 == 0) median = 0.5 * (median + *std::max_element(sorted.begin(), middle));
  unit_ = median > 1.0 ? HostTimeUnit::kMilliseconds : HostTimeUnit::kSeconds;
}

double HostTimeReader::Seconds() const {
  if (!Known()) return 0.0;
  return unit_ == HostTimeUnit::kMilliseconds ? last_ / 1000.0 : last_;
}

}  // namespace kit
