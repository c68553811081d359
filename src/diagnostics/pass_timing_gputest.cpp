#include "diagnostics/pass_timing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "diagnostics/gpu_queries.h"
#include "platform/context.h"
#include "platform/gl.h"
#include "support/gl_test.h"
#include "tools/host/gl_context.h"

namespace zul::diag {
namespace {

// The real GL queries, counting the sets made and remembering them with their context.
class CountingQueries : public GlQueryBackend {
 public:
  void Create(int count, uint32_t* ids) override {
    GlQueryBackend::Create(count, ids);
    ++sets;
    made.push_back({platform::CurrentContext(), std::vector<uint32_t>(ids, ids + count)});
  }
  // The pass timing never deletes its queries, and forgetting them (the seams) leaves them in
  // their context: the sets made in the current context go here, so that the test leaves the
  // process's shared context as it found it.
  void DeleteThoseOfTheCurrentContext() {
    for (const Set& set : made) {
      if (set.context != platform::CurrentContext()) continue;
      glDeleteQueries(static_cast<GLsizei>(set.ids.size()), set.ids.data());
    }
    made.clear();
  }

  struct Set {
    platform::ContextKey context;
    std::vector<uint32_t> ids;
  };
  int sets = 0;
  std::vector<Set> made;
};

class PassTimingGpu : public zultest::GpuTest {
 protected:
  void SetUp() override {
    zultest::GpuTest::SetUp();
    PassTimingSeams seams;
    seams.enabled = true;
    seams.queries = &queries_;
    seams.sink = [this](const std::string& line) { lines_.push_back(line); };
    SetPassTimingSeams(seams);
  }
  void TearDown() override {
    ResetPassTimingSeams();
    std::string error;
    if (zultest::MakeContextCurrent(&error)) queries_.DeleteThoseOfTheCurrentContext();
    zultest::GpuTest::TearDown();
  }

  // The eight begin points with some GPU work in the main pass, then the collect.
  static void Frame(const zultest::Target& target) {
    for (int k = 0; k < kTimedPasses; ++k) {
      PassTimingBegin(k);
      if (k != kPassMain) continue;
      GLint previous = 0;
      glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.Fbo());
      for (int i = 0; i < 4; ++i) glClear(GL_COLOR_BUFFER_BIT);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    PassTimingCollect();
  }

  static std::array<double, kTimedPasses> Parse(const std::string& line) {
    std::array<double, kTimedPasses> v{};
    const int n = std::sscanf(
        line.c_str(),
        "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf blit %lf debris %lf",
        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    EXPECT_EQ(n, kTimedPasses) << line;
    return v;
  }

  CountingQueries queries_;
  std::vector<std::string> lines_;
};

TEST_F(PassTimingGpu, MeansOfThirtyFrames) {
  zultest::Target target(1024, 1024, GL_RGBA32F);
  ASSERT_TRUE(target.Complete());
  for (int i = 0; i < 30; ++i) Frame(target);
  ASSERT_EQ(lines_.size(), 1u);
  const std::array<double, kTimedPasses> ms = Parse(lines_[0]);
  for (double v : ms) EXPECT_GE(v, 0.0);
  EXPECT_GT(ms[kPassMain], 0.0) << lines_[0];
  EXPECT_EQ(queries_.sets, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Frames alternating between two contexts: each times with queries of its own (a name from
// the other context would raise GL errors), and they share the count of 30.
TEST_F(PassTimingGpu, EachContextHasItsOwnQueries) {
  std::string error;
  std::unique_ptr<zulhost::GlContext> other = zulhost::GlContext::Create(false, &error);
  ASSERT_TRUE(other) << error;
  ASSERT_TRUE(zultest::MakeContextCurrent(&error)) << error;
  zultest::Target target(256, 256, GL_RGBA8);
  ASSERT_TRUE(other->MakeCurrent());
  zultest::Target otherTarget(256, 256, GL_RGBA8);
  // Query names count from 1 in every context; move the other context's along so that a name
  // used in the wrong context does not happen to exist there too.
  GLuint reserved[64];
  glGenQueries(64, reserved);

  for (int i = 0; i < 30; ++i) {
    const bool mine = i % 2 == 0;
    if (mine) {
      ASSERT_TRUE(zultest::MakeContextCurrent(&error)) << error;
    } else {
      ASSERT_TRUE(other->MakeCurrent());
    }
    Frame(mine ? target : otherTarget);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << i;
  }
  EXPECT_EQ(lines_.size(), 1u);
  EXPECT_EQ(queries_.sets, 2);
  // The other context's objects go with it; ours outlive the test as usual.
  ASSERT_TRUE(other->MakeCurrent());
  glDeleteQueries(64, reserved);
  { zultest::Target drop = std::move(otherTarget); }
  other.reset();
  ASSERT_TRUE(zultest::MakeContextCurrent(&error)) << error;
}

}  // namespace
}  // namespace zul::diag
