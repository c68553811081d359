/*
 * Moves pictures between top-down CPU images and bottom-up GL textures. InputTexture uploads a
 * picture and keeps a record of its sizes and handle for the plug-in; HostFramebuffer owns the
 * texture that is drawn into and reads it back. Byte pictures pass through FlipRows in both
 * directions, so row order is right on either side, while float reads stay in GL order. Both
 * classes use id 0 to mean that nothing is allocated.
 */
#include "tools/host/frame_io.h"

#include <cstring>
#include <vector>

namespace zulhost {

// 320 gives 512, and 256 also gives 512, since a power of two must still grow. The cap keeps p
// from shifting out to 0, which would loop forever for n of 2^31 or more.
uint32_t PaddedSize(uint32_t n) {
  uint32_t p = 1;
  while (p <= n && p < 0x80000000u) p <<= 1;
  return p;
}

namespace {

// Acts on the texture bound at the time. GL's default minifying filter expects mipmaps, and with
// level 0 alone the texture would be incomplete.
void SetSampling() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Image rows are top-down, GL rows bottom-up.
std::vector<uint8_t> FlipRows(const uint8_t* rows, int width, int height) {
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> out(stride * height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(&out[stride * (height - 1 - y)], rows + stride * y, stride);
  }
  return out;
}

}  // namespace

// Releases the old objects first, so it can be called again for a new size. The pixels are
// undefined until something clears or draws them.
bool HostFramebuffer::Create(int width, int height, std::string* error, bool floats) {
  Release();
  width_ = width;
  height_ = height;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, floats ? GL_RGBA32F : GL_RGBA8, width, height, 0, GL_RGBA,
               floats ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  SetSampling();
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Unbound before the status is examined, so success and failure both leave framebuffer 0 bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    *error = "host framebuffer " + std::to_string(width) + "x" + std::to_string(height) +
             " is incomplete";
    Release();
    return false;
  }
  return true;
}

// Ids are zeroed after deletion, which makes a second call harmless.
void HostFramebuffer::Release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (texture_) glDeleteTextures(1, &texture_);
  fbo_ = texture_ = 0;
  width_ = height_ = 0;
}

void HostFramebuffer::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
}

// The caller's scissor test and colour mask still apply to glClear, so they must be at their
// defaults for the whole target to be cleared.
void HostFramebuffer::Clear() const {
  GLint previous = 0;
  GLfloat colour[4];
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// Returns false and leaves *out alone when there is no framebuffer. On a float target the
// conversion to bytes clamps values to 0..1.
bool HostFramebuffer::Read(Image* out) const {
  if (!fbo_) return false;
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  std::vector<uint8_t> rows(static_cast<size_t>(width_) * height_ * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // Puts back GL's default of 4, not a value saved from the caller.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  out->width = width_;
  out->height = height_;
  out->rgba = FlipRows(rows.data(), width_, height_);
  return true;
}

// Values above 1 in a float target survive here; from an RGBA8 target a byte of 128 reads as about
// 0.502.
bool HostFramebuffer::ReadFloats(std::vector<float>* out) const {
  if (!fbo_) return false;
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  out->assign(static_cast<size_t>(width_) * height_ * 4, 0.0f);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, out->data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  return true;
}

bool InputTexture::Upload(const Image& picture, bool padded, std::string* error) {
  if (picture.empty()) {
    *error = "empty input picture";
    return false;
  }
  const uint32_t w = static_cast<uint32_t>(picture.width);
  const uint32_t h = static_cast<uint32_t>(picture.height);
  const uint32_t hw = padded ? PaddedSize(w) : w;
  const uint32_t hh = padded ? PaddedSize(h) : h;
  // The picture size counts as well as the hardware size: padded widths 320 and 300 both use 512,
  // and without a refill columns 300 to 319 would keep old picture pixels instead of magenta.
  const bool resize = record_.Handle == 0 || record_.HardwareWidth != hw ||
                      record_.HardwareHeight != hh || record_.Width != w || record_.Height != h;
  // An existing handle is kept even on a resize; glTexImage2D replaces its storage.
  GLuint tex = record_.Handle;
  if (!tex) glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (resize) {
    if (padded) {
      std::vector<uint8_t> fill(static_cast<size_t>(hw) * hh * 4);
      for (size_t i = 0; i < fill.size(); i += 4) {
        fill[i] = 255;
        fill[i + 1] = 0;
        fill[i + 2] = 255;
        fill[i + 3] = 255;
      }
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(hw), static_cast<GLsizei>(hh),
                   0, GL_RGBA, GL_UNSIGNED_BYTE, fill.data());
    } else {
      // No initial data is needed, as the upload below covers the whole texture.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                   GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    SetSampling();
  }
  const std::vector<uint8_t> rows = FlipRows(picture.rgba.data(), picture.width, picture.height);
  // Offset 0, 0 puts the flipped picture at the bottom-left, leaving any padding above and to the
  // right.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  rows.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  // A padded 320 x 180 picture is recorded as 320, 180, 512, 256 and the handle; the next Upload
  // compares against this.
  record_ = {w, h, hw, hh, tex};
  return true;
}

// Zeroing the record makes the next Upload allocate afresh. Copies from record() still hold the
// deleted handle and must not be used afterwards.
void InputTexture::Release() {
  if (record_.Handle) {
    GLuint tex = record_.Handle;
    glDeleteTextures(1, &tex);
  }
  record_ = {0, 0, 0, 0, 0};
}

}  // namespace zulhost
