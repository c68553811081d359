/*
 * Runs the log on real GL timestamps with a simulated clock and repeated clears as GPU load, then
 * reads the written line back and checks that the queries are gone after the release.
 */
#include "diagnostics/perf_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "diagnostics/gpu_queries.h"
#include "support/gl_test.h"

namespace zul::diag {
namespace {

namespace fs = std::filesystem;

// The real GL queries, remembering which names were made.
class RecordingQueries : public GlQueryBackend {
 public:
  void Create(int count, uint32_t* ids) override {
    GlQueryBackend::Create(count, ids);
    made.insert(made.end(), ids, ids + count);
  }

  std::vector<uint32_t> made;
};

class PerfLogGpu : public zultest::GpuTest {
 protected:
  void TearDown() override {
    // The clock seam refers to a local of the test body, which no longer exists here, so it must
    // be replaced before anything asks for the time.
    SetPerfLogSeams({});
    fs::remove_all(dir_);
    zultest::GpuTest::TearDown();
  }
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path dir_ = fs::temp_directory_path() / ("zul_perf_gpu_" + std::to_string(::getpid()));
};

// Over a few frames of real GPU work the timestamp ring delivers GPU times, and releasing GL
// deletes its eight queries.
TEST_F(PerfLogGpu, TimestampRingMeasuresAndReleases) {
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  double now = 0.0;
  PerfLogSeams seams;
  seams.clock = [&now] { return now; };
  seams.env = [](const char* name) -> const char* {
    return std::string(name) == "FX_PERF" ? "" : nullptr;
  };
  seams.candidates = std::vector<std::string>{dir_.string() + "/"};
  SetPerfLogSeams(seams);

  zultest::Target target(1024, 1024, GL_RGBA32F);
  ASSERT_TRUE(target.Complete());
  RecordingQueries queries;
  PerfLog log(&queries);
  // The interval starts at 0 and is due at 5 s. Frame 40 begins at 40 * 0.125 = 5.0 and ends at
  // 5.004, so it writes the only line; the last frame ends at 6.004.
  for (int frame = 0; frame <= 48; ++frame) {
    now = frame * 0.125;
    log.FrameStart();
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.Fbo());
    for (int i = 0; i < 8; ++i) {
      glClearColor(0.1f * static_cast<float>(i), 0.5f, 0.25f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    now += 0.004;
    log.FrameEnd(1024, 1024, 1.0f);
    // Waits until the GPU has passed both stamps, so the next FrameStart can collect them.
    glFinish();
  }
  glClearColor(0, 0, 0, 0);

  std::ifstream in(dir_ / "perf.log");
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << "no line written";
  const size_t at = line.find("gpu ");
  ASSERT_NE(at, std::string::npos) << line;
  double mean = 0.0, max = 0.0;
  ASSERT_EQ(std::sscanf(line.c_str() + at, "gpu %lf ms (max %lf)", &mean, &max), 2) << line;
  // Without a sample the mean would be -1, so a positive one shows that GPU results arrived.
  EXPECT_GT(mean, 0.0) << line;
  EXPECT_GE(max, mean) << line;

  ASSERT_EQ(queries.made.size(), 8u);
  // A generated name becomes a query object only when first used, so this also shows that all four
  // slots were stamped.
  for (uint32_t id : queries.made) EXPECT_TRUE(glIsQuery(id)) << id;
  log.ReleaseGL();
  for (uint32_t id : queries.made) EXPECT_FALSE(glIsQuery(id)) << id;
}

}  // namespace
}  // namespace zul::diag
