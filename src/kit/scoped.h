// Scoped GL bindings: each restores on destruction what it found at construction.
#pragma once

#include "platform/gl.h"

namespace kit {

// Binds a framebuffer to GL_FRAMEBUFFER; restores the draw and read bindings it found.
class ScopedFramebuffer {
 public:
  explicit ScopedFramebuffer(GLuint fbo) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  }
  ~ScopedFramebuffer() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
  }
  ScopedFramebuffer(const ScopedFramebuffer&) = delete;
  ScopedFramebuffer& operator=(const ScopedFramebuffer&) = delete;

 private:
  GLint draw_ = 0;
  GLint read_ = 0;
};

class ScopedViewport {
 public:
  ScopedViewport() { glGetIntegerv(GL_VIEWPORT, saved_); }
  ~ScopedViewport() { glViewport(saved_[0], saved_[1], saved_[2], saved_[3]); }
  ScopedViewport(const ScopedViewport&) = delete;
  ScopedViewport& operator=(const ScopedViewport&) = delete;

 private:
  GLint saved_[4] = {0, 0, 0, 0};
};

// Turns the scissor test on with an empty box, so that draws write nothing (a program drawn
// once ahead of its use); restores the test's state and box.
class ScopedEmptyScissor {
 public:
  ScopedEmptyScissor() : wasOn_(glIsEnabled(GL_SCISSOR_TEST)) {
    glGetIntegerv(GL_SCISSOR_BOX, box_);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
  }
  ~ScopedEmptyScissor() {
    glScissor(box_[0], box_[1], box_[2], box_[3]);
    if (wasOn_ != GL_TRUE) glDisable(GL_SCISSOR_TEST);
  }
  ScopedEmptyScissor(const ScopedEmptyScissor&) = delete;
  ScopedEmptyScissor& operator=(const ScopedEmptyScissor&) = delete;

 private:
  GLboolean wasOn_;
  GLint box_[4] = {0, 0, 0, 0};
};

// Binds a buffer to a target; restores the previous binding of that target.
class ScopedBuffer {
 public:
  ScopedBuffer(GLenum target, GLenum bindingQuery, GLuint buffer) : target_(target) {
    glGetIntegerv(bindingQuery, &saved_);
    glBindBuffer(target_, buffer);
  }
  ~ScopedBuffer() { glBindBuffer(target_, static_cast<GLuint>(saved_)); }
  ScopedBuffer(const ScopedBuffer&) = delete;
  ScopedBuffer& operator=(const ScopedBuffer&) = delete;

 private:
  GLenum target_;
  GLint saved_ = 0;
};

// Binds a 2D texture on a unit; on destruction binds 0 there and makes unit 0 active, which is
// the state the host expects between calls.
class ScopedTexture {
 public:
  ScopedTexture(GLuint unit, GLuint texture) : unit_(unit) {
    glActiveTexture(GL_TEXTURE0 + unit_);
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  ~ScopedTexture() {
    glActiveTexture(GL_TEXTURE0 + unit_);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  ScopedTexture(const ScopedTexture&) = delete;
  ScopedTexture& operator=(const ScopedTexture&) = delete;

 private:
  GLuint unit_;
};

}  // namespace kit
