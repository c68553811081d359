// zulhost validate: runs any FFGL 2 plug-in through a battery of host behaviours, each group
// of checks in a process of its own, and reports a verdict per group with what to do to see a
// failure again. Findings come in three classes: a failure (a crash, a hang, a GL error, the
// host contract broken, invalid output for values inside the rules, a wrong table, a leak),
// robustness (what follows values or host behaviour outside the FFGL rules: reported, failing
// only with --strict-robustness) and environment (no GL context, no display: the machine's).
// The validator itself always ends normally: 0 when nothing failed, 1 when something failed,
// 2 for a usage error (before anything ran), 3 when the machine could not run the checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zulhost {

struct ValidateOptions {
  std::string plugin;
  int level = 5;                  // 1 a smoke test of seconds .. 10 exhaustive
  std::string report;             // a JSON copy of the report, when given
  uint64_t seed = 1;              // random parameter changes
  double callTimeout = 20.0;      // seconds a plug-in call may take before it counts as hung
  std::vector<int> groups;        // the groups to run (1..8); empty: all
  std::vector<std::string> skip;  // checks left out (ValidateChecks names)
  int repeat = 1;                 // runs of the whole set
  bool randomOrder = false;       // the groups of each run in an order drawn from the seed
  bool inProcess = false;         // every group in this process (for a debugger): no isolation
  bool strictRobustness = false;  // robustness findings fail
  bool list = false;              // prints the checks and the lowest level that runs each
  // The hidden mode in which zulhost runs one group for the validator and writes its journal.
  int childGroup = 0;
  std::string journal;
};

// Prints the report (a verdict per group: passed, failed, environment, robustness, warnings or
// skipped) and returns the exit code.
int RunValidate(const ValidateOptions& options);

// The library's load, INITIALISE_V2 and identity run in a child process (validate's group 1):
// empty when they all returned, otherwise what happened ("the plug-in crashed (SIGABRT) in
// INITIALISE_V2"), for commands that then load the plug-in in their own process.
std::string ProbeLibraryInChild(const std::string& plugin, double timeoutSeconds = 20.0);

// Text written into the JSON report: quotes, backslashes and control characters escaped.
std::string JsonEscape(const std::string& text);

}  // namespace zulhost
