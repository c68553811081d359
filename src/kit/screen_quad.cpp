/*
 * Uploads two triangles that cover clip space and draws them with whatever program is bound.
 * Initialise must succeed before Draw has any effect, and Release returns the object to its empty
 * state.
 */
#include "kit/screen_quad.h"

#include <cstdint>

#include "kit/gl_errors.h"

namespace kit {

namespace {
// (u, v, x, y, z) per vertex; uv (0, 0) at the bottom-left, the orientation of GL textures.
const float kVertices[6][5] = {
    {0, 1, -1, 1, 0}, {1, 1, 1, 1, 0},  {0, 0, -1, -1, 0},
    {0, 0, -1, -1, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, -1, 0},
};
}  // namespace

bool ScreenQuad::Initialise() {
  // Frees earlier objects, so that calling Initialise twice leaks nothing.
  Release();
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  if (vao_ == 0 || vbo_ == 0) {
    Release();
    return false;
  }
  GLint previousBuffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
  const GLsizei stride = 5 * sizeof(float);
  glEnableVertexAttribArray(0);
  // Each vertex is five floats, 20 bytes; the position starts after u and v, at byte 8, and the uv
  // at byte 0.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(2 * sizeof(float))));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
  // Without memory for the vertex data the quad would have names but nothing to draw, so it is
  // dropped.
  if (TookOutOfMemory()) {
    Release();
    return false;
  }
  return true;
}

void ScreenQuad::Release() {
  if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
  if (vbo_ != 0) glDeleteBuffers(1, &vbo_);
  vao_ = 0;
  vbo_ = 0;
}

void ScreenQuad::Draw() const {
  if (vao_ == 0) return;
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
}

}  // namespace kit
