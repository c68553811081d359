#include "diagnostics/perf_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "diagnostics/gpu_queries.h"
#include "kit/registration.h"

namespace zul::diag {
namespace {

namespace fs = std::filesystem;

TEST(PerfLine, Format) {
  struct Case {
    const char* time;
    const char* name;
    int w, h;
    float scale;
    double fps, gpuMean, gpuMax, cpuMean, cpuMax;
    const char* expected;
  };
  const Case cases[] = {
      {"2024-05-01 12:00:00", "Zul Ripple", 1920, 1080, 0.75f, 59.94, 3.456, 7.891, 2.5, 4.0,
       "2024-05-01 12:00:00  Zul Ripple         1920x1080  scale  75%   59.9 fps  "
       "gpu   3.46 ms (max   7.89)  cpu  2.50 ms (max  4.00)\n"},
      // No GPU sample in the interval; short size padded on both sides; empty name padded.
      {"t", "", 64, 48, 1.0f, 8.0, -1.0, 0.0, 0.0, 0.0,
       "t                       64x48    scale 100%    8.0 fps  "
       "gpu  -1.00 ms (max   0.00)  cpu  0.00 ms (max  0.00)\n"},
      // Fields that outgrow their widths push the rest along rather than being cut.
      {"t", "ABCDEFGHIJKLMNOP", 123456, 7, 2.0f, 1234.56, 1234.5, 0.004, 12.345, 99.999,
       "t  ABCDEFGHIJKLMNOP  123456x7     scale 200%  1234.6 fps  "
       "gpu 1234.50 ms (max   0.00)  cpu 12.35 ms (max 100.00)\n"},
      {"t", "x", 960, 540, 0.333f, 0.04, 0.0, 0.0, 0.5, 0.5,
       "t  x                   960x540   scale  33%    0.0 fps  "
       "gpu   0.00 ms (max   0.00)  cpu  0.50 ms (max  0.50)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPerfLine(c.time, c.name, c.w, c.h, c.scale, c.fps, c.gpuMean, c.gpuMax,
                             c.cpuMean, c.cpuMax),
              c.expected);
  }
}

TEST(PerfLogCandidates, OrderAndSeparators) {
  const std::map<std::string, std::string> all = {
      {"OneDrive", "C:\\Users\\ana\\OneDrive"},
      {"USERPROFILE", "C:\\Users\\ana"},
      {"PUBLIC", "C:\\Users\\Public"}};
  const std::map<std::string, std::string> some = {{"PUBLIC", "C:\\Users\\Public"}};
  struct Case {
    const std::map<std::string, std::string>* env;
    const char* documents;
    PathStyle style;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {&all, "C:\\Users\\ana\\Documents", PathStyle::kWindows,
       {"C:\\Users\\ana\\Documents\\ZulFX\\", "C:\\Users\\ana\\OneDrive\\Documents\\ZulFX\\",
        "C:\\Users\\ana\\Documents\\ZulFX\\", "C:\\Users\\Public\\Documents\\ZulFX\\"}},
      {&some, "", PathStyle::kWindows, {"C:\\Users\\Public\\Documents\\ZulFX\\"}},
      // The Windows variables mean nothing to a Linux user.
      {&all, "/home/ana/Documents", PathStyle::kPosix, {"/home/ana/Documents/ZulFX/"}},
      {&all, "", PathStyle::kPosix, {}},
  };
  for (const Case& c : cases) {
    const platform::EnvLookup env = [&c](const char* name) -> const char* {
      auto it = c.env->find(name);
      return it == c.env->end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(BuildLogFolderCandidates(c.documents, env, c.style), c.expected) << c.documents;
  }
}

// Timestamp queries on a fake GPU clock. A timestamp's result becomes available `lag` frames
// after it was recorded; reading one before that would stall a real pipeline and fails.
class FakeTimestamps : public GpuQueries {
 public:
  void Create(int count, uint32_t* ids) override {
    for (int i = 0; i < count; ++i) ids[i] = nextId++;
    created += count;
  }
  void Delete(int count, const uint32_t* ids) override {
    for (int i = 0; i < count; ++i) deleted.push_back(ids[i]);
  }
  bool IsQuery(uint32_t) override { return true; }
  void Timestamp(uint32_t id) override {
    stamps[id] = Stamp{gpuNs, frame};
    ++timestampCalls;
  }
  void BeginElapsed(uint32_t) override { ADD_FAILURE() << "no elapsed queries here"; }
  void EndElapsed() override { ADD_FAILURE() << "no elapsed queries here"; }
  bool Available(uint32_t id) override { return Ready(id); }
  uint64_t Result(uint32_t id) override {
    if (!Ready(id)) ADD_FAILURE() << "read query " << id << " before it was available";
    return stamps[id].ns;
  }

  uint64_t gpuNs = 0;
  int64_t frame = 0;
  int64_t lag = 1;
  int created = 0;
  int timestampCalls = 0;
  uint32_t nextId = 1;
  std::vector<uint32_t> deleted;

 private:
  struct Stamp {
    uint64_t ns;
    int64_t frame;
  };
  bool Ready(uint32_t id) {
    auto it = stamps.find(id);
    return it != stamps.end() && frame >= it->second.frame + lag;
  }
  std::map<uint32_t, Stamp> stamps;
};

class PerfLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("zul_perf_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    name_ = kit::RegisteredName();
    name_.resize(16, ' ');
  }
  void TearDown() override {
    SetPerfLogSeams({});
    fs::remove_all(root_);
  }

  // Installs the fake clock and environment with these folders as candidates.
  void UseFolders(const std::vector<std::string>& names) {
    std::vector<std::string> folders;
    for (const std::string& n : names) folders.push_back((root_ / n).string() + "/");
    PerfLogSeams seams;
    seams.clock = [this] { return now_; };
    seams.env = [this](const char* name) -> const char* {
      auto it = env_.find(name);
      return it == env_.end() ? nullptr : it->second.c_str();
    };
    seams.candidates = folders;
    SetPerfLogSeams(seams);
  }
  void MakeFolder(const std::string& n) { fs::create_directories(root_ / n); }

  // One frame: the CPU side takes cpuMs and the GPU side gpuMs; frames start every period_
  // seconds (1/8 s unless a test says otherwise).
  void Frame(PerfLog& log, FakeTimestamps& gpu, double cpuMs = 3.90625, double gpuMs = 2.5,
             int w = 1280, int h = 720, float scale = 1.0f) {
    now_ = static_cast<double>(frame_) * period_;
    gpu.frame = frame_;
    gpu.gpuNs = static_cast<uint64_t>(static_cast<double>(frame_) * period_ * 1e9);
    log.FrameStart();
    now_ += cpuMs / 1000.0;
    gpu.gpuNs += static_cast<uint64_t>(gpuMs * 1e6);
    log.FrameEnd(w, h, scale);
    ++frame_;
  }
  void FramesUntil(PerfLog& log, FakeTimestamps& gpu, double seconds) {
    while (static_cast<double>(frame_) * period_ <= seconds) Frame(log, gpu);
  }

  std::vector<std::string> Lines(const std::string& folder) const {
    std::vector<std::string> lines;
    std::ifstream in(root_ / folder / "perf.log", std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
  }
  // The line without its leading local time, which is checked for its shape here.
  static std::string Body(const std::string& line) {
    static const std::regex time(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    EXPECT_TRUE(std::regex_search(line, time)) << line;
    return line.size() > 19 ? line.substr(19) : line;
  }
  bool LogExists(const std::string& folder) const {
    return fs::exists(root_ / folder / "perf.log");
  }

  fs::path root_;
  std::string name_;
  double now_ = 0.0;
  double period_ = 0.125;
  int64_t frame_ = 0;
  std::map<std::string, std::string> env_;
};

TEST_F(PerfLogTest, OffWithoutVariableOrMarker) {
  MakeFolder("docs");
  MakeFolder("public");
  UseFolders({"docs", "public"});
  FakeTimestamps gpu;
  PerfLog log(&gpu);
  FramesUntil(log, gpu, 20.0);
  EXPECT_FALSE(log.enabled());
  EXPECT_FALSE(LogExists("docs"));
  EXPECT_FALSE(LogExists("public"));
  EXPECT_EQ(gpu.created, 0);
  EXPECT_EQ(gpu.timestampCalls, 0);
}

// FX_PERF (whatever its value) logs into the first candidate: the first line on the first
// frame 5 s after logging came on, then every 5 s, each covering only its own interval.
TEST_F(PerfLogTest, VariableWritesLinesToFirstCandidate) {
  MakeFolder("docs");
  MakeFolder("public");
  UseFolders({"docs", "public"});
  env_["FX_PERF"] = "0";
  FakeTimestamps gpu;
  gpu.lag = 2;
  PerfLog log(&gpu);
  // Frame 20 has the worst GPU time; frame 24's end stamp equals its start and is dropped.
  while (frame_ <= 40) {
    const double gpuMs = frame_ == 20 ? 7.5 : frame_ == 24 ? 0.0 : 2.5;
    Frame(log, gpu, 3.90625, gpuMs);
  }
  FramesUntil(log, gpu, 10.0);

  const std::vector<std::string> lines = Lines("docs");
  ASSERT_EQ(lines.size(), 2u);
  // Interval 1: frames 0..40 (41 frames in 5.0039 s); GPU results of frames 0..38 arrived,
  // 38 of them valid: (37 * 2.5 + 7.5) / 38 = 2.63.
  EXPECT_EQ(Body(lines[0]), "  " + name_ +
                                "   1280x720   scale 100%    8.2 fps  gpu   2.63 ms (max   7.50)"
                                "  cpu  3.91 ms (max  3.91)\n");
  // Interval 2: frames 41..80 in 5 s; GPU results of frames 39..78.
  EXPECT_EQ(Body(lines[1]), "  " + name_ +
                                "   1280x720   scale 100%    8.0 fps  gpu   2.50 ms (max   2.50)"
                                "  cpu  3.91 ms (max  3.91)\n");
  EXPECT_FALSE(LogExists("public"));
}

// The marker (a file or a folder) wins over the first candidate, also when FX_PERF is set.
TEST_F(PerfLogTest, MarkerFolderReceivesTheLog) {
  struct Case {
    const char* marker;  // candidate holding perf_on, or null
    bool variable;
    const char* expected;  // candidate that receives perf.log
  };
  const Case cases[] = {
      {"onedrive", false, "onedrive"},
      {"public", true, "public"},
      {nullptr, true, "docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    for (const char* n : {"docs", "onedrive", "public"}) {
      fs::remove_all(root_ / n);
      MakeFolder(n);
    }
    if (c.marker) {
      if (std::string(c.marker) == "public") {
        MakeFolder(std::string(c.marker) + "/perf_on");
      } else {
        std::ofstream(root_ / c.marker / "perf_on") << "";
      }
    }
    env_.clear();
    if (c.variable) env_["FX_PERF"] = "";
    UseFolders({"docs", "onedrive", "public"});
    frame_ = 0;
    FakeTimestamps gpu;
    PerfLog log(&gpu);
    FramesUntil(log, gpu, 5.5);
    for (const char* n : {"docs", "onedrive", "public"}) {
      EXPECT_EQ(Lines(n).size(), std::string(n) == c.expected ? 1u : 0u) << n;
    }
  }
}

// The folder is not made for the log; the interval's line is lost without a message, and
// the next interval starts from scratch.
TEST_F(PerfLogTest, MissingFolderLosesLineAndResetsStatistics) {
  UseFolders({"absent"});
  env_["FX_PERF"] = "1";
  FakeTimestamps gpu;
  PerfLog log(&gpu);
  Frame(log, gpu, 50.0);  // a slow frame in the lost interval
  FramesUntil(log, gpu, 5.0);
  EXPECT_TRUE(log.enabled());
  EXPECT_FALSE(fs::exists(root_ / "absent"));

  MakeFolder("absent");
  FramesUntil(log, gpu, 10.0);
  const std::vector<std::string> lines = Lines("absent");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("8.0 fps"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("cpu  3.91 ms (max  3.91)"), std::string::npos) << lines[0];
}

// With FX_PERF unset, the marker switches logging on and off within two 3 s periods, and the
// file system is not asked on every frame.
TEST_F(PerfLogTest, MarkerTogglesWithinScanPeriods) {
  MakeFolder("docs");
  UseFolders({"docs"});
  FakeTimestamps gpu;
  PerfLog log(&gpu);
  FramesUntil(log, gpu, 1.0);
  ASSERT_FALSE(log.enabled());

  std::ofstream(root_ / "docs" / "perf_on") << "";
  Frame(log, gpu);
  EXPECT_FALSE(log.enabled()) << "rescanned before the period was over";
  EXPECT_EQ(gpu.created, 0);
  FramesUntil(log, gpu, 1.0 + 6.0);
  EXPECT_TRUE(log.enabled());
  EXPECT_EQ(gpu.created, 8);

  const double removedAt = static_cast<double>(frame_) * 0.125;
  fs::remove(root_ / "docs" / "perf_on");
  FramesUntil(log, gpu, removedAt + 6.0);
  EXPECT_FALSE(log.enabled());
  const size_t lines = Lines("docs").size();
  FramesUntil(log, gpu, removedAt + 20.0);
  EXPECT_EQ(Lines("docs").size(), lines);
}

// The switch is read at most every 3 s per process and copied by each instance at most every
// 3 s, so a marker takes effect between 3 and 6 s later, depending on the instance. Instance A
// checks (and scans) at 0, 3, 6 s; instance B starts at 1.5 s and checks at 1.5, 4.5, 7.5 s,
// each time copying the last scan. The marker appears just after the first scan and goes again
// at 4.6 s.
TEST_F(PerfLogTest, SwitchIsReadEveryThreeSeconds) {
  MakeFolder("docs");
  UseFolders({"docs"});
  FakeTimestamps gpuA, gpuB;
  PerfLog a(&gpuA), b(&gpuB);
  bool markerGone = false;
  while (static_cast<double>(frame_) * 0.125 <= 9.0) {
    const int64_t f = frame_;
    const double t = static_cast<double>(f) * 0.125;
    if (t > 4.6 && !markerGone) {
      fs::remove(root_ / "docs" / "perf_on");
      markerGone = true;
    }
    Frame(a, gpuA);
    EXPECT_EQ(a.enabled(), t >= 3.0 && t < 6.0) << "instance A at " << t << " s";
    if (t >= 1.5) {
      frame_ = f;
      Frame(b, gpuB);
      EXPECT_EQ(b.enabled(), t >= 4.5 && t < 7.5) << "instance B at " << t << " s";
    }
    if (f == 0) std::ofstream(root_ / "docs" / "perf_on") << "";
  }
}

// A next scan that lies more than 10 s ahead means the clock went back: the next switch check
// scans again instead of trusting the old result. The last scan ran at 100 s without the
// marker; the marker is then made, and a new instance makes its first check at `at`.
TEST_F(PerfLogTest, ClockGoingBackScansAgain) {
  MakeFolder("docs");
  const struct {
    double at;
    bool rescans;
  } cases[] = {
      {101.0, false},  // within the period: the old result stands
      {93.0, false},   // the next scan (103 s) is exactly 10 s ahead: still trusted
      {92.875, true},  // more than 10 s ahead
      {1.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    fs::remove(root_ / "docs" / "perf_on");
    UseFolders({"docs"});
    FakeTimestamps gpuA, gpuB;
    PerfLog a(&gpuA), b(&gpuB);
    now_ = 100.0;
    a.FrameStart();
    a.FrameEnd(64, 64, 1.0f);
    ASSERT_FALSE(a.enabled());
    std::ofstream(root_ / "docs" / "perf_on") << "";
    now_ = c.at;
    b.FrameStart();
    b.FrameEnd(64, 64, 1.0f);
    EXPECT_EQ(b.enabled(), c.rescans);
  }
}

// The frame rate is the frame count over the measured length of the interval, which is 5 s
// or more: the first frame at or after the report time ends it.
TEST_F(PerfLogTest, FrameRateOverTheMeasuredInterval) {
  MakeFolder("docs");
  env_["FX_PERF"] = "";
  const struct {
    double period;
    const char* first;   // 5 s plus one frame at least
    const char* second;  // from the first line's frame on
  } cases[] = {
      {0.375, "    2.9 fps", "    2.7 fps"},  // 15 frames in 5.254 s, 14 in 5.25 s
      {0.75, "    1.5 fps", "    1.3 fps"},   // 8 in 5.254 s, 7 in 5.25 s
      {2.0, "    0.7 fps", "    0.5 fps"},    // 4 in 6.004 s, 3 in 6 s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.period);
    fs::remove(root_ / "docs" / "perf.log");
    UseFolders({"docs"});
    period_ = c.period;
    frame_ = 0;
    FakeTimestamps gpu;
    PerfLog log(&gpu);
    FramesUntil(log, gpu, 12.5);
    const std::vector<std::string> lines = Lines("docs");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(c.first), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(c.second), std::string::npos) << lines[1];
  }
}

// Logging that goes off and comes back on starts a fresh interval: no line until 5 s after it
// came back, and nothing from before it went off in that line.
TEST_F(PerfLogTest, ComingBackOnStartsAFreshInterval) {
  MakeFolder("docs");
  UseFolders({"docs"});
  env_["FX_PERF"] = "";
  FakeTimestamps gpu;
  PerfLog log(&gpu);
  Frame(log, gpu);
  Frame(log, gpu, 50.0);  // a slow frame before logging goes off
  FramesUntil(log, gpu, 2.875);
  env_.erase("FX_PERF");
  FramesUntil(log, gpu, 3.0);  // the check at 3 s turns it off
  EXPECT_FALSE(log.enabled());
  env_["FX_PERF"] = "";
  FramesUntil(log, gpu, 5.875);
  EXPECT_FALSE(log.enabled());
  FramesUntil(log, gpu, 6.0);  // and the one at 6 s on again
  EXPECT_TRUE(log.enabled());
  FramesUntil(log, gpu, 10.875);
  EXPECT_FALSE(LogExists("docs"));
  FramesUntil(log, gpu, 11.0);
  const std::vector<std::string> lines = Lines("docs");
  ASSERT_EQ(lines.size(), 1u);
  // Frames 6.0 .. 11.0 s: 41 frames in 5.004 s.
  EXPECT_NE(lines[0].find("    8.2 fps"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("cpu  3.91 ms (max  3.91)"), std::string::npos) << lines[0];
}

// Both instances append to the same file; each line is written whole by its own instance.
TEST_F(PerfLogTest, TwoInstancesInterleave) {
  MakeFolder("docs");
  UseFolders({"docs"});
  env_["FX_PERF"] = "";
  FakeTimestamps gpuA, gpuB;
  PerfLog a(&gpuA), b(&gpuB);
  while (static_cast<double>(frame_) * 0.125 <= 10.0) {
    const int64_t f = frame_;
    Frame(a, gpuA, 0.9765625, 1.0, 640, 480);
    frame_ = f;
    Frame(b, gpuB, 1.953125, 1.0, 1920, 1080, 0.5f);
  }
  const std::vector<std::string> lines = Lines("docs");
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const char* size = i % 2 == 0 ? "  640x480   scale 100%" : " 1920x1080  scale  50%";
    EXPECT_NE(lines[i].find("  " + name_ + "  " + size), std::string::npos) << lines[i];
  }
}

// Results that never arrive: four frames go in flight and no further timestamp is recorded,
// nothing is read early, and the line says -1. Once they arrive, the four are counted.
TEST_F(PerfLogTest, TimestampRingNeverWaits) {
  MakeFolder("docs");
  UseFolders({"docs"});
  env_["FX_PERF"] = "";
  FakeTimestamps gpu;
  gpu.lag = 1 << 30;
  PerfLog log(&gpu);
  FramesUntil(log, gpu, 5.0);
  EXPECT_EQ(gpu.timestampCalls, 8);
  gpu.lag = 0;
  FramesUntil(log, gpu, 5.5);
  gpu.lag = 1 << 30;
  FramesUntil(log, gpu, 10.0);
  const std::vector<std::string> lines = Lines("docs");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("gpu  -1.00 ms (max   0.00)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("gpu   2.50 ms (max   2.50)"), std::string::npos) << lines[1];
}

// Releasing GL deletes the eight queries and forgets the frames in flight; the next enabled
// frame makes new ones and times again at once.
TEST_F(PerfLogTest, ReleaseDeletesQueries) {
  MakeFolder("docs");
  UseFolders({"docs"});
  env_["FX_PERF"] = "";
  FakeTimestamps gpu;
  gpu.lag = 1 << 30;
  PerfLog log(&gpu);
  FramesUntil(log, gpu, 1.0);
  log.ReleaseGL();
  EXPECT_EQ(gpu.deleted, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  const int stamps = gpu.timestampCalls;
  Frame(log, gpu);
  EXPECT_EQ(gpu.created, 16);
  EXPECT_EQ(gpu.timestampCalls, stamps + 2);
  log.ReleaseGL();
  log.ReleaseGL();  // nothing left to delete
  EXPECT_EQ(gpu.deleted.size(), 16u);
}

}  // namespace
}  // namespace zul::diag
