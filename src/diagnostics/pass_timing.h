// Optional GPU timing of the eight stages of the frame pipeline, for tuning. Switched on for
// the whole process by the environment variable FX_PASS_TIMES, read once when the library
// loads. The stages are timed back to back with time-elapsed queries, each from its own begin
// point to the next one (the last until the collect), and every 30 collected frames the mean
// time of each stage over those frames is printed to the standard error stream.
//
// Sums and the frame counter are shared by every instance in the process (each instance's
// frame counts as one of the 30). The queries are kept per GL context, since a query object
// belongs to the context that made it; they are never deleted.
//
// Off, each begin point costs one flag test and the collect returns at once. On, the collect
// waits for the GPU to finish the frame: a measurement mode only.
//
// With FX_FIELD_TIMES set as well, the passes inside the stab and fields stages are timed one
// by one (each step from its own mark to the next mark or stage begin) and a second line,
// "steps ms: ...", follows every pass line. A stage's time is then the sum of its pieces. The
// stages, the steps and the lines' formatter and parser are in pass_lines.h.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "diagnostics/pass_lines.h"
#include "platform/context.h"

namespace zul::diag {

class GpuQueries;

bool PassTimingEnabled();
bool StepTimingEnabled();
// Ends the running stage query, if any, and starts the one of pass (0..7).
void PassTimingBegin(int pass);
// Inside the running stage: ends the running query and starts the one of step (0..8), whose
// time counts towards that stage. Does nothing unless step timing is on.
void PassTimingStep(int step);
// Once at the end of the frame: ends the running query, waits for and adds up this frame's
// results and prints the line every 30th frame. A frame in which no pass began (the pipeline
// gave up before its first begin point) is not counted.
void PassTimingCollect();

// Test seams. Setting them also forgets every query set, the sums and the frame counter.
struct PassTimingSeams {
  bool enabled = false;                           // in place of FX_PASS_TIMES
  bool steps = false;                             // in place of FX_FIELD_TIMES
  GpuQueries* queries = nullptr;                  // null: the real GL queries
  std::function<void(const std::string&)> sink;  // empty: the standard error stream
  std::function<platform::ContextKey()> context;  // empty: the current GL context
};
void SetPassTimingSeams(PassTimingSeams seams);
// Back to FX_PASS_TIMES as read at load time and the real GL, stream and context.
void ResetPassTimingSeams();

}  // namespace zul::diag
