/*
 * Blends a texture onto a small offscreen canvas, using a program, vertex array, texture and
 * framebuffer that the class owns. Draw builds them through Make on first use and then reuses
 * them. A non-zero program_ is the sign that they exist, so Make and Release must keep it in step
 * with the other handles.
 */
#include "tools/host/compositor.h"

#include "tools/host/gl_program.h"

namespace zulhost {
namespace {

constexpr int kCanvas = 64;

// A full-screen triangle from the vertex index: no buffer needed.
const char* const kVertex =
    "#version 410 core\n"
    "out vec2 hostUV;\n"
    "void main() {\n"
    "  vec2 p = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;\n"
    "  hostUV = p * 0.5 + 0.5;\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
const char* const kFragment =
    "#version 410 core\n"
    "in vec2 hostUV;\n"
    "uniform sampler2D layer;\n"
    "out vec4 canvas;\n"
    "void main() { canvas = texture(layer, hostUV); }\n";

}  // namespace

bool Compositor::Make(std::string* error) {
  program_ = LinkProgram(kVertex, kFragment, error);
  if (program_ == 0) {
    *error = "compositor program: " + *error;
    return false;
  }
  glGenVertexArrays(1, &vertexArray_);
  glGenTextures(1, &canvas_);
  glBindTexture(GL_TEXTURE_2D, canvas_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kCanvas, kCanvas, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, canvas_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    *error = "compositor canvas incomplete";
    // Also puts program_ back to 0; if it stayed set, the next Draw would skip Make and render
    // into the incomplete framebuffer.
    Release();
    return false;
  }
  return true;
}

bool Compositor::Draw(GLuint texture, std::string* error) {
  if (program_ == 0 && !Make(error)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, kCanvas, kCanvas);
  glEnable(GL_BLEND);
  // The source is not scaled by its alpha because it is premultiplied: colour 0.5 with alpha 0.5
  // over canvas 0.2 gives 0.5 + 0.2 * 0.5 = 0.6.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(glGetUniformLocation(program_, "layer"), 0);
  // Vertex ids 0, 1 and 2 become (-1,-1), (3,-1) and (-1,3), which covers the viewport. The vertex
  // array holds no attributes, but a core profile needs one bound to draw.
  glBindVertexArray(vertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

void Compositor::Release() {
  if (program_) glDeleteProgram(program_);
  if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (canvas_) glDeleteTextures(1, &canvas_);
  program_ = vertexArray_ = canvas_ = framebuffer_ = 0;
}

}  // namespace zulhost
