/*
 * Sums the frame delays passed to ReadbackRead and, when enough copies are in, sends one formatted
 * line to the sink or the standard error stream and starts the sums again. All callers share one
 * State without a lock, so their calls must not overlap.
 */
#include "diagnostics/readback_frames.h"

#include <algorithm>
#include <cstdlib>

namespace zul::diag {
namespace {

constexpr int kDefaultCopiesPerLine = 30;

// Read once, while the library loads: changing the environment later has no effect.
const int kCopiesFromEnv = ReadbackCopiesPerLine(std::getenv("FX_READBACK_FRAMES"));

struct State {
  int copiesPerLine = kCopiesFromEnv;
  bool enabled = kCopiesFromEnv > 0;
  void (*sink)(const std::string&) = nullptr;
  int copies = 0;
  long long frameSum = 0;
  int max = 0;
};

State& TheState() {
  static State state;
  return state;
}

}  // namespace

int ReadbackCopiesPerLine(const char* value) {
  if (value == nullptr) return 0;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  // Text without digits leaves end at value, "5x" leaves it on the x, and an overflowing number
  // comes back as LONG_MAX or LONG_MIN. Each gives 30, so a variable that is set never yields 0.
  if (end == value || *end != '\0' || n < 1 || n > 1000) return kDefaultCopiesPerLine;
  return static_cast<int>(n);
}

bool ReadbackFramesEnabled() {
  return TheState().enabled;
}

void SetReadbackFramesForTesting(bool enabled, void (*sink)(const std::string&),
                                 int copiesPerLine) {
  State& s = TheState();
  s = State{};
  s.enabled = enabled;
  s.sink = sink;
  s.copiesPerLine = copiesPerLine;
}

void ReadbackRead(int frames) {
  State& s = TheState();
  if (!s.enabled) return;
  ++s.copies;
  s.frameSum += frames;
  s.max = std::max(s.max, frames);
  // Past this point copies is at least 1, so the mean never divides by zero.
  if (s.copies < s.copiesPerLine) return;
  ReadbackFrames r;
  r.copies = s.copies;
  r.mean = static_cast<double>(s.frameSum) / s.copies;
  r.max = s.max;
  const std::string line = FormatReadbackLine(r);
  if (s.sink != nullptr) {
    s.sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  // Only the sums are cleared; the switch, sink and line length stay.
  s.copies = 0;
  s.frameSum = 0;
  s.max = 0;
}

}  // namespace zul::diag
