// Running one framework pass: bind the target (saving the framebuffers), set the viewport to
// the target, use the program, bind the inputs on units 0, 1, 2 ... with their sampler uniforms,
// set the pass's uniforms, draw the quad, then unbind the units, use program 0 and bind the
// saved framebuffers back. Each stage sets the host viewport again after its passes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

#include "framework/render_target.h"
#include "kit/scoped.h"
#include "kit/screen_quad.h"
#include "kit/shader.h"

namespace zul {

inline void SetViewport(const GLint v[4]) { glViewport(v[0], v[1], v[2], v[3]); }

// A texture a pass reads, under its sampler uniform's name. `samplerObject`, when not 0, is
// bound on the same unit for the pass (the host's input goes through kit::InputSampler, so that
// the host's filter settings on its texture do not matter).
struct PassInput {
  const char* sampler;
  GLuint texture;
  GLuint samplerObject = 0;
};

// Uses the program, binds the inputs on units 0, 1, 2 ... with their sampler uniforms, sets the
// pass's uniforms and calls `draw` into whatever framebuffer and viewport are current; then
// unbinds the units (leaving unit 0 active) and uses program 0.
template <class Draw, class SetUniforms>
void DrawWithInputsBy(const kit::Shader& program, std::initializer_list<PassInput> inputs,
                      Draw&& draw, SetUniforms&& setUniforms) {
  program.Use();
  GLuint unit = 0;
  uint32_t withSampler = 0;  // bit u: a sampler object went on unit u
  for (const PassInput& in : inputs) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, in.texture);
    if (in.samplerObject != 0) {
      glBindSampler(unit, in.samplerObject);
      withSampler |= 1u << unit;
    }
    program.SetInt(in.sampler, static_cast<int>(unit));
    ++unit;
  }
  setUniforms(program);
  draw();
  for (GLuint u = unit; u-- > 0;) {
    glActiveTexture(GL_TEXTURE0 + u);
    glBindTexture(GL_TEXTURE_2D, 0);
    if ((withSampler & (1u << u)) != 0) glBindSampler(u, 0);
  }
  glUseProgram(0);
}

// The same, drawing the full-screen quad.
template <class SetUniforms>
void DrawWithInputs(const kit::Shader& program, std::initializer_list<PassInput> inputs,
                    const kit::ScreenQuad& quad, SetUniforms&& setUniforms) {
  DrawWithInputsBy(program, inputs, [&quad] { quad.Draw(); },
                   std::forward<SetUniforms>(setUniforms));
}

// The same into a framebuffer of w × h (bound and restored, viewport set to the whole of it).
template <class SetUniforms>
void RunPassInto(const kit::Shader& program, GLuint fbo, uint32_t w, uint32_t h,
                 std::initializer_list<PassInput> inputs, const kit::ScreenQuad& quad,
                 SetUniforms&& setUniforms) {
  kit::ScopedFramebuffer bind(fbo);
  glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
  DrawWithInputs(program, inputs, quad, std::forward<SetUniforms>(setUniforms));
}

// Into a render target, or a framebuffer of several colour attachments (MultiTarget): anything
// with an fbo, a width and a height.
template <class Target, class SetUniforms>
void RunPass(const kit::Shader& program, const Target& target,
             std::initializer_list<PassInput> inputs, const kit::ScreenQuad& quad,
             SetUniforms&& setUniforms) {
  RunPassInto(program, target.fbo, target.width, target.height, inputs, quad,
              std::forward<SetUniforms>(setUniforms));
}

// The bindings of one draw of an effect-side program (the main pass and the variants drawn
// ahead with it, the pre and state passes), whose inputs sit on fixed units (texture_units.h)
// rather than 0, 1, 2 ... Binds the target it is given with its viewport (none: draws into the
// framebuffer and viewport current now) and records every unit bound through it. When it ends
// it binds 0 (texture and sampler object) on exactly those units, leaves unit 0 active, uses
// program 0 and binds back the framebuffers it found; the viewport is the stage's to set.
class PassScope {
 public:
  explicit PassScope(const RenderTarget* target) {
    if (target == nullptr) return;
    framebuffer_.emplace(target->fbo);
    glViewport(0, 0, static_cast<GLsizei>(target->width), static_cast<GLsizei>(target->height));
  }
  ~PassScope() {
    for (GLuint unit = 0; bound_ != 0; ++unit, bound_ >>= 1) {
      if ((bound_ & 1u) == 0) continue;
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, 0);
      if ((withSampler_ & (1u << unit)) != 0) glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
  }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

  // Clears the bound target to transparent black (nothing when the scope bound none).
  void ClearTarget() const {
    if (!framebuffer_) return;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Binds `texture` on `unit` (left active), with `samplerObject` when not 0, and points
  // `sampler` of `program`, in use, at it.
  void Bind(const kit::Shader& program, const char* sampler, GLuint unit, GLuint texture,
            GLuint samplerObject = 0) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    bound_ |= 1u << unit;
    if (samplerObject != 0) {
      glBindSampler(unit, samplerObject);
      withSampler_ |= 1u << unit;
    }
    program.SetInt(sampler, static_cast<int>(unit));
  }

 private:
  std::optional<kit::ScopedFramebuffer> framebuffer_;
  uint32_t bound_ = 0;        // bit u: unit u was bound
  uint32_t withSampler_ = 0;  // bit u: with a sampler object
};

}  // namespace zul
