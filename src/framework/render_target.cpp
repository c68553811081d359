/*
 * Creates, clears and deletes framebuffers with their colour textures, inside a GL context whose
 * state belongs to a host. Creation runs from size checks through the GL objects to a completeness
 * check, and a failure after the first object is made goes through Release, so the object can be
 * created again. A nonzero fbo is the sign of existence throughout. MultiTarget borrows the
 * textures of existing RenderTargets, so those must be created first.
 */
#include "framework/render_target.h"

#include "kit/gl_errors.h"
#include "kit/gl_state.h"
#include "kit/scoped.h"

namespace zul {

bool RenderTarget::Create(uint32_t w, uint32_t h, GLenum format) {
  if (fbo != 0) return false;
  // Sizes the GL would reject with an error are refused up front, so no error reaches the host.
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // maxSize starts at 0, so a query that writes nothing makes every size fail here.
  if (w == 0 || h == 0 || w > static_cast<uint32_t>(maxSize) || h > static_cast<uint32_t>(maxSize)) {
    return false;
  }
  width = w;
  height = h;
  internalFormat = format;
  glGenFramebuffers(1, &fbo);
  if (fbo == 0) {
    Release();
    return false;
  }
  glGenTextures(1, &texture);
  if (texture == 0) {
    Release();
    return false;
  }
  GLint previousTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Integer targets hold bit sets: read with texelFetch, never filtered.
  const bool integer = format == GL_RGBA32UI;
  const GLenum type = format == GL_RGBA8 ? GL_UNSIGNED_BYTE : integer ? GL_UNSIGNED_INT : GL_FLOAT;
  // Even without data, layout and type must suit the internal format, or the GL raises an error:
  // GL_RGBA32UI takes GL_RGBA_INTEGER with GL_UNSIGNED_INT, GL_RG16F takes GL_RG with GL_FLOAT.
  const GLenum layout = integer ? GL_RGBA_INTEGER : format == GL_RG16F ? GL_RG : GL_RGBA;
  {
    // No data: with a host's unpack buffer bound, the null pointer would be an offset into it.
    kit::ScopedPixelStore unpack(kit::PixelDirection::kUnpack, 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(w),
                 static_cast<GLsizei>(h), 0, layout, type, nullptr);
  }
  const GLint filter = integer ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Put back before the memory check, so the early return below also leaves the host's binding
  // intact.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  // The driver could not hold the texture: a failed creation of ours, not an error left for
  // the host.
  if (kit::TookOutOfMemory()) {
    Release();
    return false;
  }
  GLenum status = 0;
  {
    kit::ScopedFramebuffer bind(fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  // Tested after the scope has ended, so Release does not delete a framebuffer that is still
  // bound.
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    return false;
  }
  return true;
}

void RenderTarget::Release() {
  if (fbo != 0) glDeleteFramebuffers(1, &fbo);
  if (texture != 0) glDeleteTextures(1, &texture);
  fbo = 0;
  texture = 0;
  width = 0;
  height = 0;
}

bool MultiTarget::Create(std::initializer_list<const RenderTarget*> targets) {
  if (fbo != 0 || targets.size() == 0 || targets.size() > kMaxTargets) return false;
  // Valid only because the empty list was refused above.
  const RenderTarget& first = **targets.begin();
  for (const RenderTarget* t : targets) {
    // The first target is compared with itself too, which is how its existence gets checked.
    if (!t->Exists() || t->width != first.width || t->height != first.height) return false;
  }
  glGenFramebuffers(1, &fbo);
  if (fbo == 0) return false;
  GLenum status = 0;
  {
    kit::ScopedFramebuffer bind(fbo);
    GLenum buffers[kMaxTargets] = {};
    GLsizei n = 0;
    for (const RenderTarget* t : targets) {
      // The list position picks the attachment: three targets get attachments 0, 1 and 2, and n
      // ends at 3.
      buffers[n] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(n);
      glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[n], GL_TEXTURE_2D, t->texture, 0);
      ++n;
    }
    // A new framebuffer draws to attachment 0 only, so the others must be switched on.
    glDrawBuffers(n, buffers);  // framebuffer state: nothing to restore
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    return false;
  }
  width = first.width;
  height = first.height;
  return true;
}

void MultiTarget::Release() {
  if (fbo != 0) glDeleteFramebuffers(1, &fbo);
  fbo = 0;
  width = 0;
  height = 0;
}

void RenderTarget::Clear() const {
  // Binding framebuffer 0 would clear the default framebuffer instead.
  if (fbo == 0) return;
  kit::ScopedFramebuffer bind(fbo);
  kit::ScopedViewport keep;
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace zul
