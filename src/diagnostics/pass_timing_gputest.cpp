#include "diagnostics/pass_timing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "diagnostics/gpu_queries.h"
#include "effects/ripple/qira_ripple.h"
#include "platform/context.h"
#include "platform/gl.h"
#include "support/frame_host.h"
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
    PassTimes v{};
    EXPECT_TRUE(ParsePassLine(line.c_str(), &v)) << line;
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

// What each stage drew, in place of how long it took: every "time-elapsed" query counts the
// samples drawn between its begin and end point instead (a full-screen pass over a w x h
// target draws w x h), reported as 1000 ns per sample, so that a stage's mean in the printed
// line is its samples per frame / 1000. Also records the order in which the queries begin and
// which one is running at any moment.
class SampleCountingQueries : public CountingQueries {
 public:
  void Create(int count, uint32_t* ids) override {
    CountingQueries::Create(count, ids);
    for (int i = 0; i < count; ++i) slotOf[ids[i]] = i;
  }
  void BeginElapsed(uint32_t id) override {
    glBeginQuery(GL_SAMPLES_PASSED, id);
    running = slotOf.at(id);
    begun.push_back(running);
  }
  void EndElapsed() override {
    glEndQuery(GL_SAMPLES_PASSED);
    running = -1;
  }
  uint64_t Result(uint32_t id) override { return GlQueryBackend::Result(id) * 1000u; }

  std::map<uint32_t, int> slotOf;
  std::vector<int> begun;  // slots in the order their queries began
  int running = -1;        // the slot whose query is running, -1 for none
};

// The ripple effect, noting which query runs while its hooks do their work.
class HookWatchingRipple : public QIRA_Ripple {
 public:
  explicit HookWatchingRipple(const SampleCountingQueries& queries) : queries_(queries) {}
  int afterFieldsSlot = -2;
  int effectUniformsSlot = -2;

 protected:
  void OnAfterFields(const Fields& fields) override {
    afterFieldsSlot = queries_.running;
    QIRA_Ripple::OnAfterFields(fields);
  }
  void OnEffectUniforms(const kit::Shader& mainProgram) override {
    effectUniformsSlot = queries_.running;
    QIRA_Ripple::OnEffectUniforms(mainProgram);
  }

 private:
  const SampleCountingQueries& queries_;
};

// Through the whole effect: every frame passes the eight begin points in order, and each
// stage's figure is what that stage drew. The stab pass covers the stab target, the field
// passes (at least mask, two blurs, smoothing, motion) the field, the main pass its target,
// the blit the host's viewport; the blob readback (after-fields hook) runs inside the fields
// stage and the blob uniforms are set inside the main stage.
TEST_F(PassTimingGpu, EachStageCountsWhatItDrew) {
  constexpr int kW = 160, kH = 90;
  const struct {
    const char* what;
    const char* renderScale;  // option index
    float material, debris;
  } cases[] = {
      {"full size", "1", 0, 0},
      {"render scale 50%", "3", 0, 0},
      {"debris", "1", 4, 1},
  };
  zulhost::Image picture(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = picture.Pixel(x, y);
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(2 * y);
      p[2] = 90;
      p[3] = 255;
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleCountingQueries queries;
    PassTimingSeams seams;
    seams.enabled = true;
    seams.queries = &queries;
    seams.sink = [this](const std::string& line) { lines_.push_back(line); };
    SetPassTimingSeams(seams);
    lines_.clear();

    zultest::FrameHost host;
    host.Prepare(kW, kH, picture);
    HookWatchingRipple fx(queries);
    ASSERT_EQ(fx.InitGL(ff::Viewport{0, 0, kW, kH}), ff::kSuccess);
    zultest::SetParam(fx, "Render_Scale", std::stof(c.renderScale));
    zultest::SetParam(fx, "Material", c.material);
    zultest::SetParam(fx, "Debris", c.debris);
    for (int frame = 0; frame < 30; ++frame) {
      queries.begun.clear();
      ASSERT_EQ(host.Frame(fx, 1.0 + frame / 30.0), ff::kSuccess);
      ASSERT_EQ(queries.begun, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "frame " << frame;
      ASSERT_EQ(fx.afterFieldsSlot, kPassFields) << "frame " << frame;
      ASSERT_EQ(fx.effectUniformsSlot, kPassMain) << "frame " << frame;
    }
    const FXBase::FrameReport report = fx.LastFrame();
    fx.DeInitGL();
    host.Release();
    ResetPassTimingSeams();
    queries.DeleteThoseOfTheCurrentContext();

    ASSERT_EQ(lines_.size(), 1u);
    const std::array<double, kTimedPasses> perMille = Parse(lines_[0]);
    std::array<double, kTimedPasses> samples{};
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = perMille[k] * 1000.0;
    const auto area = [](Size s) { return static_cast<double>(s.width) * s.height; };
    ASSERT_TRUE(report.stabRan);
    EXPECT_NEAR(samples[kPassStab], area(report.stabSize), 0.5) << lines_[0];
    EXPECT_GE(samples[kPassFields], 5 * area(report.fieldSize)) << lines_[0];
    EXPECT_EQ(samples[kPassHist], 0.0) << lines_[0];
    EXPECT_EQ(samples[kPassPre], 0.0) << lines_[0];
    EXPECT_EQ(samples[kPassState], 0.0) << lines_[0];
    EXPECT_NEAR(samples[kPassMain], area(report.mainTargetSize), 0.5) << lines_[0];
    EXPECT_NEAR(samples[kPassBlit], report.mainToBlit ? kW * kH : 0.0, 0.5) << lines_[0];
    EXPECT_EQ(report.mainToBlit, std::string(c.renderScale) == "3");
    EXPECT_EQ(report.debrisRan, c.debris > 0);
    if (report.debrisRan) {
      EXPECT_GE(samples[kPassDebris], kW * kH) << lines_[0];  // at least the final picture
    } else {
      EXPECT_EQ(samples[kPassDebris], 0.0) << lines_[0];
    }
  }
}

}  // namespace
}  // namespace zul::diag
