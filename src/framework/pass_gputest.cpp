// The scope of an effect-side draw (PassScope): it binds its target with the target's viewport,
// and when it ends it unbinds exactly the units bound through it and gives back the framebuffers
// it found, so that a stage can neither leave a unit bound nor clear one it never bound.
#include <gtest/gtest.h>

#include "framework/pass.h"
#include "framework/program.h"
#include "support/gl_test.h"

namespace zul {
namespace {

const char kTwoInputs[] =
    "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nuniform sampler2D a;\n"
    "uniform sampler2D b;\nvoid main() { fragColor = texture(a, uv) + texture(b, uv); }\n";

GLint Get(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

GLint BoundOn(GLuint unit) {
  const GLint active = Get(GL_ACTIVE_TEXTURE);
  glActiveTexture(GL_TEXTURE0 + unit);
  const GLint texture = Get(GL_TEXTURE_BINDING_2D);
  glActiveTexture(static_cast<GLenum>(active));
  return texture;
}

class PassScopeGpuTest : public zultest::GpuTest {};

TEST_F(PassScopeGpuTest, UnbindsExactlyWhatItBoundAndGivesBackTheFramebuffers) {
  Program program;
  ASSERT_TRUE(program.BuildPass(kTwoInputs));
  RenderTarget target;
  ASSERT_TRUE(target.Create(8, 4, GL_RGBA8));
  const zultest::Texture a(2, 2, GL_RGBA8), b(2, 2, GL_RGBA8), others(2, 2, GL_RGBA8);
  const zultest::Target host(16, 16, GL_RGBA8);
  glBindFramebuffer(GL_FRAMEBUFFER, host.Fbo());
  glViewport(0, 0, 16, 16);
  // A unit the scope never binds, holding a texture of someone else's.
  glActiveTexture(GL_TEXTURE7);
  glBindTexture(GL_TEXTURE_2D, others.Id());
  glActiveTexture(GL_TEXTURE0);
  {
    PassScope pass(&target);
    EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(target.fbo));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 8);
    EXPECT_EQ(viewport[3], 4);
    const kit::Shader& p = program.Get();
    p.Use();
    pass.Bind(p, "a", 2, a.Id());
    pass.Bind(p, "b", 5, b.Id());
    EXPECT_EQ(BoundOn(2), static_cast<GLint>(a.Id()));
    EXPECT_EQ(BoundOn(5), static_cast<GLint>(b.Id()));
    GLint samplerA = -1, samplerB = -1;
    glGetUniformiv(p.Id(), glGetUniformLocation(p.Id(), "a"), &samplerA);
    glGetUniformiv(p.Id(), glGetUniformLocation(p.Id(), "b"), &samplerB);
    EXPECT_EQ(samplerA, 2);
    EXPECT_EQ(samplerB, 5);
  }
  EXPECT_EQ(BoundOn(2), 0);
  EXPECT_EQ(BoundOn(5), 0);
  EXPECT_EQ(BoundOn(7), static_cast<GLint>(others.Id()));
  EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_EQ(Get(GL_CURRENT_PROGRAM), 0);
  EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(host.Fbo()));
  EXPECT_EQ(Get(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(host.Fbo()));

  glActiveTexture(GL_TEXTURE7);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  target.Release();
  program.Release();
}

TEST_F(PassScopeGpuTest, WithoutATargetItDrawsWhereTheHostDraws) {
  const zultest::Target host(16, 16, GL_RGBA8);
  glBindFramebuffer(GL_FRAMEBUFFER, host.Fbo());
  glViewport(1, 2, 13, 11);
  {
    const PassScope pass(nullptr);
    EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(host.Fbo()));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[1], 2);
    EXPECT_EQ(viewport[2], 13);
    EXPECT_EQ(viewport[3], 11);
  }
  EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(host.Fbo()));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
}  // namespace zul
