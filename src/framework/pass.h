// Running one framework pass: bind the target (saving the framebuffers), set the viewport to
// the target, use the program, bind the inputs on units 0, 1, 2 ... with their sampler uniforms,
// set the pass's uniforms, draw the quad, then unbind the units, use program 0 and bind the
// saved framebuffers back. The caller sets the host viewport again after a group of passes.
#pragma once

#include <initializer_list>

#include "framework/render_target.h"
#include "kit/scoped.h"
#include "kit/screen_quad.h"
#include "kit/shader.h"

namespace zul {

struct PassInput {
  const char* sampler;
  GLuint texture;
};

template <class SetUniforms>
void RunPass(const kit::Shader& program, const RenderTarget& target,
             std::initializer_list<PassInput> inputs, const kit::ScreenQuad& quad,
             SetUniforms&& setUniforms) {
  kit::ScopedFramebuffer bind(target.fbo);
  glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
  program.Use();
  GLuint unit = 0;
  for (const PassInput& in : inputs) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, in.texture);
    program.SetInt(in.sampler, static_cast<int>(unit));
    ++unit;
  }
  setUniforms(program);
  quad.Draw();
  for (GLuint u = unit; u-- > 0;) {
    glActiveTexture(GL_TEXTURE0 + u);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glUseProgram(0);
}

}  // namespace zul
