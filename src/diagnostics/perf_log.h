// The optional performance log: every 5 seconds each enabled effect instance appends one line
// (output size, render scale, frame rate, mean and worst GPU and CPU frame time) to "perf.log".
//
// Off by default. It is switched on for the whole process by the environment variable FX_PERF
// or by a file or folder named "perf_on" in one of the log folder candidates (the user's
// "ZulFX" folders), so that a performer can turn it on and off while the host runs: the
// switch is rescanned at most every 3 seconds per process and copied by each instance at most
// every 3 seconds. The log goes into the folder where the marker was found, else into the first
// candidate. Folders are never created; a line that cannot be written is lost silently.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace zul::diag {

class GpuQueries;

// One log line, newline included. timeText is the local wall-clock time; gpuMean is -1 when
// no GPU sample arrived in the interval.
std::string FormatPerfLine(const char* timeText, const std::string& name, int w, int h,
                           float scale, double fps, double gpuMean, double gpuMax,
                           double cpuMean, double cpuMax);

enum class PathStyle { kWindows, kPosix };

// The log folder candidates, in order of preference, each ending in a separator. Windows:
// documents + "\ZulFX\", then "\Documents\ZulFX\" under %OneDrive%, %USERPROFILE% and
// %PUBLIC% (each when set; duplicates kept). POSIX: documents + "/ZulFX/". An empty documents
// folder contributes nothing.
std::vector<std::string> BuildLogFolderCandidates(const std::string& documents,
                                                  const platform::EnvLookup& env,
                                                  PathStyle style);

// The process's candidates, built on first use; while the list comes out empty it is built
// again at later scans (the environment may still change), otherwise never again.
const std::vector<std::string>& LogFolderCandidates();

// Per-instance log. All calls come from the instance's rendering thread with its GL context
// current; the GL queries are made lazily on the first enabled frame.
class PerfLog {
 public:
  // queries: null for the real GL queries.
  explicit PerfLog(GpuQueries* queries = nullptr);
  PerfLog(const PerfLog&) = delete;
  PerfLog& operator=(const PerfLog&) = delete;

  // Near the start of the frame, before any pass is drawn.
  void FrameStart();
  // The last step of the frame: the host viewport size and the frame's render scale.
  void FrameEnd(int outputWidth, int outputHeight, float renderScale);
  // Deletes the timestamp queries; from the clean hook, with the context current.
  void ReleaseGL();

  bool enabled() const { return enabled_; }

 private:
  static constexpr int kSlots = 4;
  struct Slot {
    uint32_t start = 0;
    uint32_t end = 0;
    bool pending = false;
  };

  void StartInterval(double now);
  void CollectGpuSamples();
  void WriteLine(double now, int w, int h, float scale) const;

  GpuQueries* queries_;
  bool enabled_ = false;
  double nextSwitchCheck_ = 0.0;
  std::string logFolder_;
  double frameStart_ = 0.0;
  double intervalStart_ = 0.0;
  double nextReport_ = 0.0;
  int32_t frameCount_ = 0;
  double cpuTotal_ = 0.0, cpuMax_ = 0.0;
  int32_t gpuSamples_ = 0;
  double gpuTotal_ = 0.0, gpuMax_ = 0.0;
  bool queriesCreated_ = false;
  Slot ring_[kSlots];
  int ringPos_ = 0;
};

// Test seams, in place of the monotonic clock, the process environment and the built folder
// list. Setting them also forgets the last scan, so the next switch check of any instance
// scans again.
struct PerfLogSeams {
  std::function<double()> clock;                       // seconds; empty: the monotonic clock
  platform::EnvLookup env;                             // empty: the process environment
  std::optional<std::vector<std::string>> candidates;  // set: used as the folder list
};
void SetPerfLogSeams(PerfLogSeams seams);
// Makes the next switch check of any instance scan again.
void ForcePerfLogRescan();

}  // namespace zul::diag
