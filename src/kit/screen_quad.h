// The full-screen quad: six vertices (u, v, x, y, z), attribute 0 = position, 1 = uv.
#pragma once

#include "platform/gl.h"

namespace kit {

class ScreenQuad {
 public:
  bool Initialise();
  void Release();
  bool Exists() const { return vao_ != 0; }
  // Draws with the bound program and framebuffer; leaves no vertex array bound.
  void Draw() const;

 private:
  GLuint vao_ = 0;
  GLuint vbo_ = 0;
};

}  // namespace kit
