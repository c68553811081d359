// zulhost validate: runs any FFGL 2 plug-in through a battery of host behaviours, each group
// of checks in a process of its own, and reports a verdict per group with what to do to see a
// failure again. The validator itself always ends normally: 0 when everything passed, 1 when
// something failed (2 for a usage error, before anything ran).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zulhost {

struct ValidateOptions {
  std::string plugin;
  int level = 5;              // 1 a smoke test of seconds .. 10 exhaustive
  std::string report;         // a JSON copy of the report, when given
  uint64_t seed = 1;          // random parameter changes
  double callTimeout = 20.0;  // seconds a plug-in call may take before it counts as hung
  std::vector<int> groups;    // the groups to run (1..9); empty: all
  // The hidden mode in which zulhost runs one group for the validator and writes its journal.
  int childGroup = 0;
  std::string journal;
};

int RunValidate(const ValidateOptions& options);

// Text written into the JSON report: quotes, backslashes and control characters escaped.
std::string JsonEscape(const std::string& text);

}  // namespace zulhost
