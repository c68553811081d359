/*
 * Times each frame on the CPU and, with pairs of GPU timestamps, on the GPU, and appends the
 * averages of each interval as one line of text. FrameStart consults a process-wide switch,
 * collects finished GPU results and stamps the start. FrameEnd stamps the end, adds the CPU time
 * and, once the interval is over, writes the line and clears the sums. The switch keeps the folder
 * list and the outcome of the last scan, so the instances share one look at the file system.
 * FrameEnd depends on the FrameStart before it for the start time and the ring slot.
 */
#include "diagnostics/perf_log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "diagnostics/gpu_queries.h"
#include "kit/registration.h"
#include "platform/clock.h"

namespace zul::diag {
namespace {

constexpr double kSwitchPeriod = 3.0;   // seconds between scans, and between instance checks
constexpr double kReportPeriod = 5.0;   // seconds between lines
constexpr double kScanFutureLimit = 10.0;  // a next scan further ahead means the clock went back

#if defined(_WIN32)
constexpr PathStyle kNativeStyle = PathStyle::kWindows;
#else
constexpr PathStyle kNativeStyle = PathStyle::kPosix;
#endif

// Process-wide switch, shared by every instance. The host drives its instances from one
// thread, so after the one-time construction no lock is needed.
struct Switch {
  std::function<double()> clock;
  platform::EnvLookup env;
  bool candidatesFixed = false;  // a test supplied the list
  std::vector<std::string> candidates;
  bool documentsLookedUp = false;
  std::string documents;
  bool wanted = false;
  std::string chosen;
  double nextScan = 0.0;
};

Switch& TheSwitch() {
  static Switch s;
  return s;
}

double Now() {
  const Switch& s = TheSwitch();
  return s.clock ? s.clock() : platform::MonotonicSeconds();
}

// The process lookup is a static because a reference is returned; a temporary would be gone before
// the caller used it.
const platform::EnvLookup& Env() {
  static const platform::EnvLookup process = platform::ProcessEnv;
  const Switch& s = TheSwitch();
  return s.env ? s.env : process;
}

const std::vector<std::string>& Candidates() {
  Switch& s = TheSwitch();
  // A supplied list is returned even when it is empty; a built one is returned only once it has
  // entries.
  if (s.candidatesFixed || !s.candidates.empty()) return s.candidates;
  // The shell is asked once per process; the environment again while nothing usable came out.
  if (!s.documentsLookedUp) {
    s.documentsLookedUp = true;
    s.documents = platform::DocumentsFolder();
  }
  s.candidates = BuildLogFolderCandidates(s.documents, Env(), kNativeStyle);
  return s.candidates;
}

// A marker file decides both the switch and the folder, and the first folder that has one wins.
// The environment alone only switches the log on.
void Scan(double now) {
  Switch& s = TheSwitch();
  s.nextScan = now + kSwitchPeriod;
  // Only the presence of the variable counts, so setting it to 0 also switches the log on.
  s.wanted = Env()("FX_PERF") != nullptr;
  s.chosen.clear();
  const std::vector<std::string>& folders = Candidates();
  for (const std::string& folder : folders) {
    // Names are appended without a separator, so every candidate has to end in one.
    if (platform::PathExists(folder + "perf_on")) {
      s.wanted = true;
      s.chosen = folder;
      return;
    }
  }
  // With no candidate at all the log lands in the host's current directory.
  if (s.wanted && !folders.empty()) s.chosen = folders.front();
}

void LocalTimeText(char (&text)[32]) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // When strftime returns 0 the buffer contents are undefined, hence the explicit empty text.
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) text[0] = '\0';
}

}  // namespace

std::string FormatPerfLine(const char* timeText, const std::string& name, int w, int h,
                           float scale, double fps, double gpuMean, double gpuMax,
                           double cpuMean, double cpuMax) {
  static const char kFormat[] =
      "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms "
      "(max %5.2f)\n";
  const double percent = static_cast<double>(scale) * 100.0;
  // The first call only measures, so a name longer than its 16 columns widens the line and is not
  // cut.
  const int length = std::snprintf(nullptr, 0, kFormat, timeText, name.c_str(), w, h, percent,
                                   fps, gpuMean, gpuMax, cpuMean, cpuMax);
  if (length <= 0) return std::string();
  // The extra byte takes the terminator snprintf writes; the resize below drops it again.
  std::string line(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&line[0], line.size(), kFormat, timeText, name.c_str(), w, h, percent, fps,
                gpuMean, gpuMax, cpuMean, cpuMax);
  line.resize(static_cast<size_t>(length));
  return line;
}

std::vector<std::string> BuildLogFolderCandidates(const std::string& documents,
                                                  const platform::EnvLookup& env,
                                                  PathStyle style) {
  std::vector<std::string> folders;
  if (style == PathStyle::kPosix) {
    if (!documents.empty()) folders.push_back(documents + "/ZulFX/");
    return folders;
  }
  if (!documents.empty()) folders.push_back(documents + "\\ZulFX\\");
  for (const char* root : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
    const char* value = env ? env(root) : nullptr;
    if (value) folders.push_back(std::string(value) + "\\Documents\\ZulFX\\");
  }
  return folders;
}

const std::vector<std::string>& LogFolderCandidates() { return Candidates(); }

// The documents folder already looked up is kept, so a rebuilt list does not ask the shell again.
// Instances keep their own next check time and may notice the change up to 3 seconds later.
void SetPerfLogSeams(PerfLogSeams seams) {
  Switch& s = TheSwitch();
  s.clock = std::move(seams.clock);
  s.env = std::move(seams.env);
  s.candidatesFixed = seams.candidates.has_value();
  s.candidates = seams.candidates ? std::move(*seams.candidates) : std::vector<std::string>();
  s.wanted = false;
  s.chosen.clear();
  s.nextScan = 0.0;
}

void ForcePerfLogRescan() { TheSwitch().nextScan = 0.0; }

// The pointer is not owned, so a backend passed in must outlive the log.
PerfLog::PerfLog(GpuQueries* queries) : queries_(queries ? queries : &GlQueries()) {}

// The next report is counted from now, not from the missed deadline, so a long stall gives one
// late line and no burst. Slots still pending are left alone; their times count in the new
// interval.
void PerfLog::StartInterval(double now) {
  nextReport_ = now + kReportPeriod;
  intervalStart_ = now;
  frameCount_ = 0;
  gpuSamples_ = 0;
  cpuTotal_ = cpuMax_ = 0.0;
  gpuTotal_ = gpuMax_ = 0.0;
}

void PerfLog::FrameStart() {
  const double now = Now();
  if (now >= nextSwitchCheck_) {
    nextSwitchCheck_ = now + kSwitchPeriod;
    Switch& s = TheSwitch();
    // With the last scan at 100 s the next is due at 103 s. If the clock then reads 5 s, 103 lies
    // beyond 15 and the scan runs at once.
    if (now >= s.nextScan || s.nextScan > now + kScanFutureLimit) Scan(now);
    logFolder_ = s.chosen;
    if (!s.wanted) {
      enabled_ = false;
      return;
    }
    // Only the change from off to on starts an interval. Restarting at every check, 3 seconds
    // apart, would keep moving the 5 second report out of reach.
    if (!enabled_) {
      StartInterval(now);
      enabled_ = true;
    }
  } else if (!enabled_) {
    return;
  }

  frameStart_ = now;
  if (!queriesCreated_) {
    uint32_t ids[2 * kSlots];
    queries_->Create(2 * kSlots, ids);
    // Names are dealt out in pairs: slot 1 gets ids[2] as its start and ids[3] as its end.
    for (int i = 0; i < kSlots; ++i) ring_[i] = Slot{ids[2 * i], ids[2 * i + 1], false};
    queriesCreated_ = true;
    ringPos_ = 0;
  }
  // Collecting comes first, so that a slot that has just finished can be used again in this frame.
  CollectGpuSamples();
  // Stamping a pending slot would overwrite a result not yet read. Pending slots are freed only in
  // the collection above, so FrameEnd finds the same state and a frame gets both stamps or
  // neither.
  if (!ring_[ringPos_].pending) queries_->Timestamp(ring_[ringPos_].start);
}

// Reads only the slots whose results are ready, so the CPU never waits for the GPU.
void PerfLog::CollectGpuSamples() {
  for (Slot& slot : ring_) {
    // Polling the end is enough: it was issued after the start, so the start is ready too.
    if (!slot.pending || !queries_->Available(slot.end)) continue;
    const uint64_t start = queries_->Result(slot.start);
    const uint64_t end = queries_->Result(slot.end);
    slot.pending = false;
    // The difference is unsigned and would wrap to a huge time; the sample is dropped, but its
    // slot is free again.
    if (start >= end) continue;
    const double ms = static_cast<double>(end - start) / 1e6;
    gpuTotal_ += ms;
    gpuMax_ = std::max(gpuMax_, ms);
    ++gpuSamples_;
  }
}

void PerfLog::FrameEnd(int outputWidth, int outputHeight, float renderScale) {
  if (!enabled_) return;
  const double now = Now();
  // With all four slots still in flight this frame goes untimed on the GPU.
  Slot& slot = ring_[ringPos_];
  if (queriesCreated_ && !slot.pending) {
    queries_->Timestamp(slot.end);
    slot.pending = true;
    // The position moves only after a stamp, so with a full ring it stays on the oldest slot, the
    // first to finish.
    ringPos_ = (ringPos_ + 1) % kSlots;
  }
  // The time was read before the line is written, so the cost of writing is not in this frame's
  // figure.
  const double cpuMs = (now - frameStart_) * 1000.0;
  ++frameCount_;
  cpuTotal_ += cpuMs;
  cpuMax_ = std::max(cpuMax_, cpuMs);
  if (now < nextReport_) return;
  WriteLine(now, outputWidth, outputHeight, renderScale);
  StartInterval(now);
}

void PerfLog::WriteLine(double now, int w, int h, float scale) const {
  // The lower bound keeps the frame rate finite; 300 frames in 5 seconds give 60 fps.
  const double seconds = std::max(now - intervalStart_, 0.001);
  char timeText[32];
  LocalTimeText(timeText);
  const std::string path = logFolder_ + "perf.log";
  std::FILE* file = platform::OpenAppend(path);
  if (!file) return;
  const double gpuMean = gpuSamples_ > 0 ? gpuTotal_ / gpuSamples_ : -1.0;
  const double cpuMean = cpuTotal_ / std::max(frameCount_, 1);
  const std::string line = FormatPerfLine(timeText, kit::RegisteredName(), w, h, scale,
                                          frameCount_ / seconds, gpuMean, gpuMax_, cpuMean,
                                          cpuMax_);
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

// The switch state and the sums stay, so the next enabled FrameStart makes new queries and the
// interval goes on. Results not yet read are lost.
void PerfLog::ReleaseGL() {
  if (queriesCreated_) {
    uint32_t ids[2 * kSlots];
    for (int i = 0; i < kSlots; ++i) {
      ids[2 * i] = ring_[i].start;
      ids[2 * i + 1] = ring_[i].end;
    }
    queries_->Delete(2 * kSlots, ids);
  }
  queriesCreated_ = false;
  for (Slot& slot : ring_) slot = Slot{};
  ringPos_ = 0;
}

}  // namespace zul::diag
