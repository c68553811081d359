#include "diagnostics/pass_timing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "diagnostics/gpu_queries.h"

namespace zul::diag {
namespace {

constexpr int kFramesPerLine = 30;

// Read once, while the library loads: changing the environment later has no effect.
const bool kSwitchFromEnv = std::getenv("FX_PASS_TIMES") != nullptr;
const bool kStepsFromEnv = kSwitchFromEnv && std::getenv("FX_FIELD_TIMES") != nullptr;
bool g_enabled = kSwitchFromEnv;
bool g_steps = kStepsFromEnv;

// Query slots of a set: the eight stages, then the steps.
constexpr int kSlots = kTimedPasses + kTimedSteps;

// The queries of one GL context.
struct QuerySet {
  platform::ContextKey context = nullptr;
  uint32_t ids[kSlots] = {};
  bool used[kSlots] = {};     // begun in the current frame
  int stageOf[kSlots] = {};   // the stage whose time the slot's query counts towards
  unsigned everBegun = 0;     // bit k: ids[k] has been begun, so it is a query object now
  int openPass = -1;          // the stage that is running
  bool queryOpen = false;
};

struct State {
  GpuQueries* queries = nullptr;
  std::function<void(const std::string&)> sink;
  std::function<platform::ContextKey()> context;
  std::vector<QuerySet> sets;
  std::array<double, kTimedPasses> sumsMs{};
  std::array<double, kTimedSteps> stepSumsMs{};
  int64_t frames = 0;
};

State& TheState() {
  static State state;
  return state;
}

GpuQueries& Queries() {
  State& s = TheState();
  return s.queries ? *s.queries : GlQueries();
}

platform::ContextKey CurrentKey() {
  const State& s = TheState();
  return s.context ? s.context() : platform::CurrentContext();
}

QuerySet* FindSet(platform::ContextKey key) {
  for (QuerySet& set : TheState().sets) {
    if (set.context == key) return &set;
  }
  return nullptr;
}

QuerySet& SetForCurrentContext() {
  const platform::ContextKey key = CurrentKey();
  if (QuerySet* set = FindSet(key)) return *set;
  QuerySet fresh;
  fresh.context = key;
  Queries().Create(kSlots, fresh.ids);
  TheState().sets.push_back(fresh);
  return TheState().sets.back();
}

bool AnyUsed(const QuerySet& set) {
  for (bool used : set.used) {
    if (used) return true;
  }
  return false;
}

}  // namespace

bool PassTimingEnabled() { return g_enabled; }
bool StepTimingEnabled() { return g_enabled && g_steps; }

namespace {

// Ends the running query and begins the one of `slot`, counted towards `stage`.
void BeginSlot(QuerySet& set, int slot, int stage) {
  GpuQueries& queries = Queries();
  if (set.queryOpen) {
    queries.EndElapsed();
    set.queryOpen = false;
  } else if (!AnyUsed(set) && (set.everBegun & (1u << slot)) && !queries.IsQuery(set.ids[slot])) {
    // A destroyed context's handle was reused by a new context, which does not know these
    // names: make the set again there.
    queries.Create(kSlots, set.ids);
    set.everBegun = 0;
  }
  queries.BeginElapsed(set.ids[slot]);
  set.used[slot] = true;
  set.stageOf[slot] = stage;
  set.everBegun |= 1u << slot;
  set.queryOpen = true;
  set.openPass = stage;
}

}  // namespace

void PassTimingBegin(int pass) {
  if (!g_enabled || pass < 0 || pass >= kTimedPasses) return;
  BeginSlot(SetForCurrentContext(), pass, pass);
}

void PassTimingStep(int step) {
  if (!g_enabled || !g_steps || step < 0 || step >= kTimedSteps) return;
  QuerySet& set = SetForCurrentContext();
  if (set.openPass < 0) return;  // steps live inside a stage
  BeginSlot(set, kTimedPasses + step, set.openPass);
}

void PassTimingCollect() {
  if (!g_enabled) return;
  QuerySet* set = FindSet(CurrentKey());
  if (!set || !AnyUsed(*set)) return;
  State& s = TheState();
  GpuQueries& queries = Queries();
  if (set->queryOpen) {
    queries.EndElapsed();
    set->queryOpen = false;
  }
  set->openPass = -1;
  for (int k = 0; k < kSlots; ++k) {
    if (!set->used[k]) continue;
    const double ms = static_cast<double>(queries.Result(set->ids[k])) / 1e6;
    s.sumsMs[static_cast<size_t>(set->stageOf[k])] += ms;
    if (k >= kTimedPasses) s.stepSumsMs[static_cast<size_t>(k - kTimedPasses)] += ms;
    set->used[k] = false;
  }
  if (++s.frames % kFramesPerLine != 0) return;
  std::array<double, kTimedPasses> mean{};
  for (size_t k = 0; k < mean.size(); ++k) mean[k] = s.sumsMs[k] / kFramesPerLine;
  std::string line = FormatPassLine(mean);
  if (g_steps) {
    std::array<double, kTimedSteps> stepMean{};
    for (size_t k = 0; k < stepMean.size(); ++k) stepMean[k] = s.stepSumsMs[k] / kFramesPerLine;
    line += FormatStepLine(stepMean);
  }
  if (s.sink) {
    s.sink(line);
  } else {
    std::fputs(line.c_str(), stderr);
  }
  s.sumsMs.fill(0.0);
  s.stepSumsMs.fill(0.0);
}

void SetPassTimingSeams(PassTimingSeams seams) {
  State& s = TheState();
  g_enabled = seams.enabled;
  g_steps = seams.steps;
  s.queries = seams.queries;
  s.sink = std::move(seams.sink);
  s.context = std::move(seams.context);
  s.sets.clear();
  s.sumsMs.fill(0.0);
  s.stepSumsMs.fill(0.0);
  s.frames = 0;
}

void ResetPassTimingSeams() {
  PassTimingSeams seams;
  seams.enabled = kSwitchFromEnv;
  seams.steps = kStepsFromEnv;
  SetPassTimingSeams(seams);
}

}  // namespace zul::diag
