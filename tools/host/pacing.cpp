#include "tools/host/pacing.h"

namespace zulhost {

void FramePacer::WaitOldest() {
  GLsync oldest = fences_.front();
  fences_.pop_front();
  // The first wait flushes; a second one is needed only if a second has passed.
  while (glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull) ==
         GL_TIMEOUT_EXPIRED) {
  }
  glDeleteSync(oldest);
}

void FramePacer::FrameQueued() {
  if (inFlight_ == kUnpaced) return;
  if (inFlight_ == 0) {
    glFinish();
    return;
  }
  fences_.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  while (static_cast<int>(fences_.size()) > inFlight_) WaitOldest();
}

void FramePacer::Drain() {
  while (!fences_.empty()) WaitOldest();
}

}  // namespace zulhost
