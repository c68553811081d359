/*
 * Parses control switches and works out from a run's frame times what each one cost.
 * CostOfSwitches first marks the frames outside the warm-up and the switch windows as steady, and
 * takes the median steady frame and the median steady window as its baselines. It then measures
 * the switches in frame order. A second pass fills in afterMs, which needs the frame of the next
 * measured switch.
 */
#include "tools/host/switches.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace zulhost {

bool ParseControlSwitch(const std::string& text, ControlSwitch* out) {
  const size_t eq = text.find('=');
  const size_t at = text.rfind('@');
  // For "Studio_3D=0.5@20" eq is 9 and at is 13, so the value is the three characters from 10. An
  // '@' before the '=' is refused, as in "@3=1".
  if (eq == std::string::npos || eq == 0 || at == std::string::npos || at < eq) return false;
  const std::string frame = text.substr(at + 1);
  if (frame.empty()) return false;
  // strtol reports overflow through errno and does not clear it on success, so an older error
  // would look like a bad frame number.
  errno = 0;
  char* end = nullptr;
  const long f = std::strtol(frame.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || f < 0 || f > 1000000) return false;
  ControlSwitch s;
  s.name = text.substr(0, eq);
  s.value = text.substr(eq + 1, at - eq - 1);
  if (s.value.empty()) return false;
  s.frame = static_cast<int>(f);
  *out = s;
  return true;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // An even count averages the middle two: {10, 20} gives 15.
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::vector<SwitchCost> CostOfSwitches(const std::vector<double>& frameMs,
                                       const std::vector<ControlSwitch>& switches, int firstSteady,
                                       double* steadyMedianMs) {
  const int n = static_cast<int>(frameMs.size());
  std::vector<bool> steady(static_cast<size_t>(n), true);
  for (int i = 0; i < std::min(firstSteady, n); ++i) steady[static_cast<size_t>(i)] = false;
  for (const ControlSwitch& s : switches) {
    // A window cut off by the end of the run still takes its frames out of the steady set, though
    // its switch gets no cost.
    for (int i = s.frame; i < s.frame + kSwitchWindow && i < n; ++i) {
      steady[static_cast<size_t>(i)] = false;
    }
  }
  std::vector<double> all;
  for (int i = 0; i < n; ++i) {
    if (steady[static_cast<size_t>(i)]) all.push_back(frameMs[static_cast<size_t>(i)]);
  }
  *steadyMedianMs = Median(all);
  std::vector<double> steadyWindows;
  // These windows overlap, one starting at each frame that leaves room for it, and count only when
  // all their frames are steady.
  for (int i = 0; i + kSwitchWindow <= n; ++i) {
    double sum = 0;
    bool allSteady = true;
    for (int k = i; k < i + kSwitchWindow; ++k) {
      allSteady = allSteady && steady[static_cast<size_t>(k)];
      sum += frameMs[static_cast<size_t>(k)];
    }
    if (allSteady) steadyWindows.push_back(sum);
  }
  const double steadyWindowMs = Median(steadyWindows);

  std::vector<ControlSwitch> ordered = switches;
  // Stable, so switches on the same frame keep the caller's order.
  std::stable_sort(
      ordered.begin(), ordered.end(),
      [](const ControlSwitch& a, const ControlSwitch& b) { return a.frame < b.frame; });
  std::vector<SwitchCost> costs;
  int previousEnd = firstSteady;
  for (const ControlSwitch& s : ordered) {
    if (s.frame + kSwitchWindow > n) continue;
    SwitchCost c;
    c.at = s;
    for (int i = s.frame; i < s.frame + kSwitchWindow; ++i) {
      c.windowMs += frameMs[static_cast<size_t>(i)];
      // The second test takes the window's first frame even when its time is 0.
      if (frameMs[static_cast<size_t>(i)] > c.slowestMs || c.slowestFrame < 0) {
        c.slowestMs = frameMs[static_cast<size_t>(i)];
        c.slowestFrame = i;
      }
    }
    c.ratio = *steadyMedianMs > 0 ? c.slowestMs / *steadyMedianMs : 0.0;
    c.windowRatio = steadyWindowMs > 0 ? c.windowMs / steadyWindowMs : 0.0;
    std::vector<double> before;
    // With a window of 3, switches at 4 and 9 leave frames 7 and 8 as the second one's before.
    for (int i = previousEnd; i < s.frame; ++i) {
      if (i >= 0 && steady[static_cast<size_t>(i)])
        before.push_back(frameMs[static_cast<size_t>(i)]);
    }
    c.beforeMs = Median(before);
    previousEnd = std::max(previousEnd, s.frame + kSwitchWindow);
    costs.push_back(c);
  }
  // After each: up to the next switch's frame.
  for (size_t k = 0; k < costs.size(); ++k) {
    const int end = k + 1 < costs.size() ? costs[k + 1].at.frame : n;
    std::vector<double> after;
    for (int i = costs[k].at.frame + kSwitchWindow; i < end; ++i) {
      if (steady[static_cast<size_t>(i)]) after.push_back(frameMs[static_cast<size_t>(i)]);
    }
    costs[k].afterMs = Median(after);
  }
  return costs;
}

}  // namespace zulhost
