// The validator's groups of checks, each run in a process of its own (validate_process.h)
// that writes what it does and finds into a journal (validate_journal.h), and what each level
// runs. No group knows of the others; the validator (validate.h) puts their verdicts together.
//
// A group grades what it finds through the journal: Fail for a fault under a host that keeps
// the FFGL rules, Robustness for what follows a value or a host behaviour outside them (a
// group that hands over a dirty host state sets Journal::BreakingRules while it does, so
// that the contract and output findings it causes are graded robustness too), Environment
// for what the machine lacks. Each check is named in ValidateChecks, for --list and --skip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/validate_journal.h"

namespace zulhost {

constexpr int kValidateGroups = 8;
constexpr int kContractGroup = 7;
constexpr int kTimingGroup = 8;
// "Library", "Parameter table", ...; group numbers 1..kValidateGroups.
const char* ValidateGroupName(int group);

// One check: what --list shows and --skip names. A group runs the checks whose lowest level
// is at most the level asked for and that were not skipped.
struct ValidateCheck {
  const char* name;  // "group.check" ("instances.parameters"); the part before the dot names
                     // the group's checks together
  int group;
  int level;  // the lowest level that runs it
  const char* what;
};
const std::vector<ValidateCheck>& ValidateChecks();
// True when `name` is a check's name or the part before its dot.
bool IsCheckName(const std::string& name);

// How much each group runs at a level (1..10).
struct ValidatePlan {
  int level = 5;
  std::vector<std::string> skip;  // checks left out (names or their part before the dot)
  int framesPerCase = 2;          // frames after each size, value or clock step
  int instancesAtOnce = 3;        // instances alive side by side
  int cycles = 40;                // instantiate, render, release
  int leakWindows = 16;           // windows of 10 frames in which one instance's GL objects settle
  int randomFrames = 120;         // frames with seeded random parameter changes
  int timingFrames = 60;          // timed frames
  bool tallSizes = true;          // 3 x 2000, 2000 x 3, portrait 360 x 640
  bool hdSize = true;             // 1920 x 1080
  bool uhdSize = true;            // 3840 x 2160
  int parameterRounds = 8;        // rounds of moving one parameter while its GL objects are counted

  // True when the check runs at this level and was not skipped.
  bool Runs(const std::string& check) const;
  // True when the group runs any check.
  bool RunsGroup(int group) const;
};
ValidatePlan PlanForLevel(int level, const std::vector<std::string>& skip = {});
// What a level runs, in a sentence per group (for the report).
std::string DescribePlan(const ValidatePlan& plan, int group);

// The bounds the checks hold a plug-in to, stated in the report.
constexpr double kResidentGrowthMiB = 16.0;          // over the instance cycles after the warm-up
constexpr double kHitchRatio = 5.0;                  // a frame this many times the median...
constexpr double kHitchMinimumMs = 50.0;             // ...and this much longer than it is a hitch
constexpr double kPremultipliedSlack = 1.0 / 255.0;  // colour may exceed alpha by a level

// Runs one group against the plug-in, writing into `journal`; returns when the group is done
// (a crash or hang of the plug-in ends the process instead).
void RunValidateGroup(int group, const ValidatePlan& plan, const std::string& plugin, uint64_t seed,
                      Journal* journal);

}  // namespace zulhost
