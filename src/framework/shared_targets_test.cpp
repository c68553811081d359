/*
 * Checks the cache's reference counts, its keying by context and size, and its choice between
 * freeing and forgetting a surface, with no GL context needed. FakeOps counts surfaces in `live`,
 * which tells the two outcomes apart: freeing lowers `live`, while forgetting lowers only
 * EntryCount. The fixture gives each test a new cache and counter, so no count carries over.
 */
#include "framework/shared_targets.h"

#include <gtest/gtest.h>

namespace zul {
namespace {

// Surfaces without GL: a counter stands in for the framebuffer name.
struct FakeOps : SurfaceOps {
  int live = 0;
  // Names start at 1 because Exists and Release take 0 to mean that there is no surface.
  int nextName = 1;
  bool failCreate = false;
  bool Create(RenderTarget& t, uint32_t w, uint32_t h) override {
    if (failCreate) return false;
    t.fbo = static_cast<GLuint>(nextName++);
    t.width = w;
    t.height = h;
    ++live;
    return true;
  }
  void Release(RenderTarget& t) override {
    // A target without a name was never counted, so releasing it must not lower `live`.
    if (t.fbo != 0) --live;
    t = RenderTarget{};
  }
  bool Exists(const RenderTarget& t) const override { return t.fbo != 0; }
};

// The cache only compares keys and never dereferences them, so two distinct made-up values are
// enough.
const platform::ContextKey kContextA = reinterpret_cast<platform::ContextKey>(0x10);
const platform::ContextKey kContextB = reinterpret_cast<platform::ContextKey>(0x20);

struct SharedTargetsTest : ::testing::Test {
  // Declared before the cache, which keeps a pointer to it; members are destroyed in reverse
  // order, so ops outlives the cache.
  FakeOps ops;
  SharedTargetCache cache{&ops};
};

TEST_F(SharedTargetsTest, SameSizeTwiceThroughOneHandleKeepsOneReference) {
  SharedTargetHandle h;
  ASSERT_TRUE(cache.Acquire(h, kContextA, 960, 540));
  // The handle's own entry still matches, so Acquire returns before any count is raised.
  ASSERT_TRUE(cache.Acquire(h, kContextA, 960, 540));
  EXPECT_EQ(h.entry->refCount, 1);
  EXPECT_EQ(cache.EntryCount(), 1u);
  cache.Release(h, kContextA);
  EXPECT_TRUE(h.Empty());
  EXPECT_EQ(ops.live, 0);
}

TEST_F(SharedTargetsTest, NewSizeDropsTheOldEntry) {
  SharedTargetHandle h;
  ASSERT_TRUE(cache.Acquire(h, kContextA, 960, 540));
  // h holds the only reference, so `live` goes from 1 to 0 as the old entry is dropped, then back
  // to 1.
  ASSERT_TRUE(cache.Acquire(h, kContextA, 1440, 810));
  EXPECT_EQ(cache.EntryCount(), 1u);
  EXPECT_EQ(ops.live, 1);
  EXPECT_EQ(h.Target()->width, 1440u);
}

TEST_F(SharedTargetsTest, TwoInstancesShareUntilTheLastLetsGo) {
  SharedTargetHandle a, b;
  ASSERT_TRUE(cache.Acquire(a, kContextA, 960, 540));
  ASSERT_TRUE(cache.Acquire(b, kContextA, 960, 540));
  EXPECT_EQ(a.entry, b.entry);
  EXPECT_EQ(a.entry->refCount, 2);
  cache.Release(a, kContextA);
  EXPECT_EQ(ops.live, 1);
  EXPECT_EQ(b.entry->refCount, 1);
  cache.Release(b, kContextA);
  EXPECT_EQ(ops.live, 0);
  EXPECT_EQ(cache.EntryCount(), 0u);
}

TEST_F(SharedTargetsTest, ContextsNeverShare) {
  SharedTargetHandle a, b;
  ASSERT_TRUE(cache.Acquire(a, kContextA, 960, 540));
  // The size is the same and the first surface still exists, so the context alone prevents a
  // match.
  ASSERT_TRUE(cache.Acquire(b, kContextB, 960, 540));
  EXPECT_NE(a.entry, b.entry);
  EXPECT_EQ(cache.EntryCount(), 2u);
}

TEST_F(SharedTargetsTest, FailedCreateLeavesHandleEmptyAndCacheUnchanged) {
  SharedTargetHandle keep, h;
  ASSERT_TRUE(cache.Acquire(keep, kContextA, 64, 64));
  ops.failCreate = true;
  // The 64x64 entry does not match, so Acquire reaches Create, whose failure comes before anything
  // is added.
  EXPECT_FALSE(cache.Acquire(h, kContextA, 128, 128));
  EXPECT_TRUE(h.Empty());
  EXPECT_EQ(cache.EntryCount(), 1u);
  cache.Release(h, kContextA);  // releasing an empty handle does nothing
  EXPECT_EQ(keep.entry->refCount, 1);
}

// The last reference let go in a context that is not the entry's, or with none current, frees
// nothing: the names would reach that context's objects of the same numbers. The entry goes.
TEST_F(SharedTargetsTest, ReleaseAwayFromTheEntrysContextForgetsTheSurface) {
  // The null is spelled as a ContextKey so that both list elements have one type, which the
  // deduction of the loop's range needs.
  for (platform::ContextKey current : {kContextB, platform::ContextKey{nullptr}}) {
    // Each pass needs its own counter, since the forgotten surface of the pass before would still
    // be counted in `live`.
    FakeOps fresh;
    SharedTargetCache own{&fresh};
    SharedTargetHandle a, b;
    ASSERT_TRUE(own.Acquire(a, kContextA, 960, 540));
    ASSERT_TRUE(own.Acquire(b, kContextA, 960, 540));
    // This takes the count from 2 to 1, so the context matters only at the second release.
    own.Release(a, current);
    EXPECT_EQ(b.entry->refCount, 1);
    own.Release(b, current);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(own.EntryCount(), 0u);
    EXPECT_EQ(fresh.live, 1) << "a surface was freed in a context that is not its own";
  }
}

// Forget never frees, whichever context is current.
TEST_F(SharedTargetsTest, ForgetDropsTheEntryWithoutFreeing) {
  SharedTargetHandle h;
  ASSERT_TRUE(cache.Acquire(h, kContextA, 960, 540));
  cache.Forget(h);
  EXPECT_TRUE(h.Empty());
  EXPECT_EQ(cache.EntryCount(), 0u);
  EXPECT_EQ(ops.live, 1);
}

}  // namespace
}  // namespace zul
