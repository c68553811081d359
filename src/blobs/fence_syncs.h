// The fence calls of the blob readback, behind an interface so that tests can hold a copy in
// flight, make the wait fail and count the fences that are alive; the GPU itself cannot be
// told to be late.
#pragma once

#include "platform/gl.h"

namespace zul {

class FenceSyncs {
 public:
  virtual ~FenceSyncs() = default;
  virtual GLsync Fence(GLenum condition, GLbitfield flags) = 0;                    // glFenceSync
  virtual GLenum ClientWait(GLsync sync, GLbitfield flags, GLuint64 timeout) = 0;  // glClientWaitSync
  virtual void Delete(GLsync sync) = 0;                                            // glDeleteSync
};

// The real fences, in the GL context current at each call. Tests derive from it.
class GlFenceSyncs : public FenceSyncs {
 public:
  GLsync Fence(GLenum condition, GLbitfield flags) override;
  GLenum ClientWait(GLsync sync, GLbitfield flags, GLuint64 timeout) override;
  void Delete(GLsync sync) override;
};

FenceSyncs& GlFences();

}  // namespace zul
