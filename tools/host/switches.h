// A schedule of control switches for zulhost bench ("Studio_3D=0.5@20": set Studio_3D to 0.5
// just before frame 20, frames counted from instantiation, warm-up included) and what a run
// tells about them: how much slower the frames right after each switch ran than a steady
// frame of the same run. No GL here.
#pragma once

#include <string>
#include <vector>

namespace zulhost {

struct ControlSwitch {
  std::string name;
  std::string value;
  int frame = 0;
};

// "Name=value@frame", frame 0 or more; the value may hold '=' but not '@'.
bool ParseControlSwitch(const std::string& text, ControlSwitch* out);

struct SwitchCost {
  ControlSwitch at;
  int slowestFrame = -1;  // the slowest of the window's frames
  double slowestMs = 0;
  double ratio = 0;     // slowestMs / the run's steady median
  double beforeMs = 0;  // median of the steady frames since the previous switch (0: none)
  double afterMs = 0;   // median of the steady frames after it, up to the next (0: none)
  // The window's frames together against the median of every run of as many steady frames in
  // a row. With frames in flight a frame's time is the interval between two finished frames,
  // and a queueing driver finishes them unevenly: short intervals with a long one every few
  // frames, so that any window holds a frame far above the median. The sum does not.
  double windowMs = 0;
  double windowRatio = 0;  // 0 when the run has no such steady run
};

// The frames a switch can stall: its own frame and the next `window - 1`.
constexpr int kSwitchWindow = 3;

// frameMs[i] is frame i's time. Steady frames: from `firstSteady` on, outside every switch's
// window; their median is returned in `steadyMedianMs` (0 when there is none). Switches whose
// window lies beyond the run are left out.
std::vector<SwitchCost> CostOfSwitches(const std::vector<double>& frameMs,
                                       const std::vector<ControlSwitch>& switches, int firstSteady,
                                       double* steadyMedianMs);

double Median(std::vector<double> values);

}  // namespace zulhost
