/*
 * Forwards each fence call unchanged to GL through one shared object that holds no state, so
 * callers own every sync they create.
 */
#include "blobs/fence_syncs.h"

namespace zul {

GLsync GlFenceSyncs::Fence(GLenum condition, GLbitfield flags) {
  return glFenceSync(condition, flags);
}

GLenum GlFenceSyncs::ClientWait(GLsync sync, GLbitfield flags, GLuint64 timeout) {
  return glClientWaitSync(sync, flags, timeout);
}

void GlFenceSyncs::Delete(GLsync sync) { glDeleteSync(sync); }

FenceSyncs& GlFences() {
  static GlFenceSyncs fences;
  return fences;
}

}  // namespace zul
