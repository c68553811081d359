// Real GL fences through the blob readback's fence seam, counted: sync objects are not names
// that GlObjectCount could probe, so the fences alive are tracked as they are made and deleted.
// A test may also script the next poll results, to hold a copy in flight ("not ready yet") or
// to make the wait fail, which the GPU cannot be told to do. Every poll must be one that never
// waits: timeout 0, with the flush bit.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

#include "blobs/fence_syncs.h"

namespace zultest {

class CountingFences : public zul::GlFenceSyncs {
 public:
  // Fences are told apart by the order they were made in (1, 2, ...): the GL may hand out the
  // handle of a deleted fence again.
  struct Poll {
    int fence;
    GLenum result;  // what the caller was told
  };

  GLsync Fence(GLenum condition, GLbitfield flags) override {
    const GLsync sync = GlFenceSyncs::Fence(condition, flags);
    EXPECT_EQ(condition, static_cast<GLenum>(GL_SYNC_GPU_COMMANDS_COMPLETE));
    EXPECT_EQ(flags, 0u);
    if (sync != nullptr) live[sync] = ++made;
    return sync;
  }
  GLenum ClientWait(GLsync sync, GLbitfield flags, GLuint64 timeout) override {
    const auto it = live.find(sync);
    EXPECT_TRUE(it != live.end()) << "polled a fence that is not alive";
    EXPECT_EQ(timeout, 0u) << "the readback waited for the GPU";
    EXPECT_EQ(flags, static_cast<GLbitfield>(GL_SYNC_FLUSH_COMMANDS_BIT));
    GLenum result = GlFenceSyncs::ClientWait(sync, flags, 0);
    if (!script.empty()) {
      result = script.front();
      script.pop_front();
    }
    polls.push_back(Poll{it != live.end() ? it->second : 0, result});
    return result;
  }
  void Delete(GLsync sync) override {
    const auto it = live.find(sync);
    EXPECT_TRUE(it != live.end()) << "deleted a fence that is not alive";
    if (it != live.end()) {
      deleted.push_back(it->second);
      live.erase(it);
    }
    GlFenceSyncs::Delete(sync);
  }

  // Fences made and not deleted yet; each one is a GL sync object.
  size_t Live() const {
    for (const auto& fence : live) EXPECT_TRUE(glIsSync(fence.first));
    return live.size();
  }

  std::map<GLsync, int> live;  // handle -> order made
  int made = 0;
  std::vector<int> deleted;
  std::vector<Poll> polls;
  std::deque<GLenum> script;  // results of the next polls, in place of the real ones
};

}  // namespace zultest
