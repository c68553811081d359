#include "diagnostics/pass_timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "diagnostics/gpu_queries.h"

namespace zul::diag {
namespace {

TEST(PassLine, Format) {
  struct Case {
    std::array<double, kTimedPasses> mean;
    const char* expected;
  };
  const Case cases[] = {
      {{0.1234, 1.5, 0.0, 0.0, 0.0, 2.0004, 0.0006, 0.0},
       "passes ms: stab 0.123 fields 1.500 hist 0.000 pre 0.000 state 0.000 main 2.000 "
       "blit 0.001 debris 0.000\n"},
      {{1, 2, 3, 4, 5, 6, 7, 1234.5678},
       "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 "
       "blit 7.000 debris 1234.568\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPassLine(c.mean), c.expected);
}

// Time-elapsed queries on a fake GPU. Each query name belongs to the context that made it;
// a pass's query measures `passNs[pass]`. Overlapping queries, foreign names and reads of
// queries that never ran fail the test.
class FakeElapsed : public GpuQueries {
 public:
  void Create(int count, uint32_t* ids) override {
    for (int i = 0; i < count; ++i) {
      ids[i] = nextId++;
      owner[ids[i]] = context;
      pass[ids[i]] = i;
    }
    ++sets;
  }
  void Delete(int, const uint32_t*) override { ADD_FAILURE() << "pass queries are kept"; }
  bool IsQuery(uint32_t id) override { return Owned(id) && begun.count(id) != 0; }
  void Timestamp(uint32_t) override { ADD_FAILURE() << "no timestamps here"; }
  void BeginElapsed(uint32_t id) override {
    EXPECT_TRUE(Owned(id)) << "query " << id << " is not from this context";
    EXPECT_EQ(open, 0u) << "queries overlap";
    open = id;
    begun.insert(id);
  }
  void EndElapsed() override {
    EXPECT_NE(open, 0u) << "nothing to end";
    ended.insert(open);
    open = 0;
  }
  bool Available(uint32_t) override { return true; }
  uint64_t Result(uint32_t id) override {
    EXPECT_TRUE(Owned(id));
    EXPECT_TRUE(ended.count(id)) << "query " << id << " read before it ended";
    const auto slot = static_cast<size_t>(pass[id]);
    return slot < passNs.size() ? passNs[slot] : 0;
  }
  // The context was destroyed and another one took its handle.
  void ForgetContext(int key) {
    for (auto& [id, ctx] : owner) {
      if (ctx == key) ctx = -1;
    }
  }

  int context = 0;
  std::vector<uint64_t> passNs = std::vector<uint64_t>(kTimedPasses, 0);
  int sets = 0;
  uint32_t open = 0;

 private:
  bool Owned(uint32_t id) const {
    auto it = owner.find(id);
    return it != owner.end() && it->second == context;
  }
  uint32_t nextId = 1;
  std::map<uint32_t, int> owner;
  std::map<uint32_t, int> pass;
  std::set<uint32_t> begun, ended;
};

class PassTimingTest : public ::testing::Test {
 protected:
  void Enable(bool on, bool steps = false) {
    PassTimingSeams seams;
    seams.enabled = on;
    seams.steps = steps;
    seams.queries = &gpu_;
    seams.sink = [this](const std::string& line) { lines_.push_back(line); };
    seams.context = [this] { return static_cast<platform::ContextKey>(&contexts_[gpu_.context]); };
    SetPassTimingSeams(seams);
  }
  void TearDown() override { ResetPassTimingSeams(); }

  // A whole frame of the pipeline: the eight begin points, then the collect.
  void Frame() {
    for (int k = 0; k < kTimedPasses; ++k) PassTimingBegin(k);
    PassTimingCollect();
    EXPECT_EQ(gpu_.open, 0u) << "a query is still running after the collect";
  }

  FakeElapsed gpu_;
  char contexts_[2] = {};
  std::vector<std::string> lines_;
};

TEST_F(PassTimingTest, OffDoesNothing) {
  Enable(false);
  EXPECT_FALSE(PassTimingEnabled());
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(gpu_.sets, 0);
  EXPECT_TRUE(lines_.empty());
}

// A line after every 30th frame with the means of those 30 frames only.
TEST_F(PassTimingTest, LineEveryThirtyFrames) {
  Enable(true);
  EXPECT_TRUE(PassTimingEnabled());
  gpu_.passNs = {1000000, 2000000, 0, 0, 0, 4500000, 30000, 0};
  for (int i = 0; i < 29; ++i) Frame();
  EXPECT_TRUE(lines_.empty());
  Frame();
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0],
            "passes ms: stab 1.000 fields 2.000 hist 0.000 pre 0.000 state 0.000 main 4.500 "
            "blit 0.030 debris 0.000\n");

  gpu_.passNs = {0, 0, 0, 0, 0, 1000000, 0, 3000000};
  for (int i = 0; i < 29; ++i) Frame();
  EXPECT_EQ(lines_.size(), 1u);
  Frame();
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[1],
            "passes ms: stab 0.000 fields 0.000 hist 0.000 pre 0.000 state 0.000 main 1.000 "
            "blit 0.000 debris 3.000\n");
  EXPECT_EQ(gpu_.sets, 1);
}

// A frame given up before its first begin point reaches no collect with work in it, so it
// does not count towards the 30.
TEST_F(PassTimingTest, AbandonedFrameIsNotCounted) {
  Enable(true);
  for (int i = 0; i < 29; ++i) Frame();
  PassTimingCollect();
  EXPECT_TRUE(lines_.empty());
  Frame();
  EXPECT_EQ(lines_.size(), 1u);
}

// Each context times with its own queries; the count and the sums are shared.
TEST_F(PassTimingTest, QueriesPerContext) {
  Enable(true);
  gpu_.passNs = {3000000, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 30; ++i) {
    gpu_.context = i % 2;
    Frame();
  }
  EXPECT_EQ(gpu_.sets, 2);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0],
            "passes ms: stab 3.000 fields 0.000 hist 0.000 pre 0.000 state 0.000 main 0.000 "
            "blit 0.000 debris 0.000\n");

  // A context handle taken over by a new context gets fresh queries there.
  gpu_.ForgetContext(0);
  gpu_.context = 0;
  Frame();
  EXPECT_EQ(gpu_.sets, 3);
}

// With step timing the stab and fields stages are cut into their passes: each stage still
// gets the sum of its pieces, and a steps line follows the pass line. Without it, step marks
// cost nothing and change nothing.
TEST_F(PassTimingTest, StepsSplitTheirStage) {
  auto frameWithSteps = [&] {
    PassTimingBegin(kPassStab);
    PassTimingStep(kStepStab);
    PassTimingStep(kStepReveal);
    PassTimingBegin(kPassFields);
    for (int step = kStepMask; step < kTimedSteps; ++step) PassTimingStep(step);
    for (int k = kPassHist; k < kTimedPasses; ++k) PassTimingBegin(k);
    PassTimingCollect();
    EXPECT_EQ(gpu_.open, 0u);
  };
  // Slots 0..7 are the stages' own pieces, 8..16 the steps in step order.
  std::vector<uint64_t> ns(kTimedPasses + kTimedSteps, 0);
  ns[kPassStab] = 100000;
  ns[kPassFields] = 50000;
  ns[kPassMain] = 2000000;
  ns[kTimedPasses + kStepStab] = 1000000;
  ns[kTimedPasses + kStepReveal] = 500000;
  ns[kTimedPasses + kStepMask] = 250000;
  ns[kTimedPasses + kStepPhysics] = 3000000;
  ns[kTimedPasses + kStepAfterFields] = 700000;

  Enable(true, true);
  EXPECT_TRUE(StepTimingEnabled());
  gpu_.passNs = ns;
  for (int i = 0; i < 30; ++i) frameWithSteps();
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0],
            "passes ms: stab 1.600 fields 4.000 hist 0.000 pre 0.000 state 0.000 main 2.000 "
            "blit 0.000 debris 0.000\n"
            "steps ms: stab 1.000 reveal 0.500 mask 0.250 blur 0.000 smooth 0.000 motion 0.000 "
            "physics 3.000 lowpass 0.000 hook 0.700\n");

  Enable(true, false);
  EXPECT_FALSE(StepTimingEnabled());
  gpu_.passNs = ns;
  for (int i = 0; i < 30; ++i) frameWithSteps();
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[1],
            "passes ms: stab 0.100 fields 0.050 hist 0.000 pre 0.000 state 0.000 main 2.000 "
            "blit 0.000 debris 0.000\n");
}

}  // namespace
}  // namespace zul::diag
