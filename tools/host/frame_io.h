// Host-side GL frames: the output framebuffer the plug-in draws into, and the input texture it
// reads, optionally padded the way some hosts pad (hardware size larger than the picture, the
// picture at the bottom-left). GL objects are made and released explicitly, with the context
// current; destructors make no GL call.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/ffgl.h"
#include "tools/host/image.h"

namespace zulhost {

// Hardware size for a padded texture side: the next power of two strictly above n, so there is
// always some padding to expose a plug-in that samples outside the picture.
uint32_t PaddedSize(uint32_t n);

class HostFramebuffer {
 public:
  // An RGBA8 texture (RGBA32F with `floats`, for hosts that composite in float) of width x
  // height and a framebuffer with it as colour attachment 0. Leaves framebuffer 0 and texture
  // 0 bound.
  bool Create(int width, int height, std::string* error, bool floats = false);
  void Release();
  // Binds it for draw and read and sets the viewport to it.
  void Bind() const;
  // Clears it to transparent black (bound framebuffer and clear colour are restored).
  void Clear() const;
  // Reads the pixels back into a top-down image (GL rows are bottom-up).
  bool Read(Image* out) const;
  // Reads the pixels as floats, RGBA, bottom row first (GL order).
  bool ReadFloats(std::vector<float>* out) const;

  GLuint fbo() const { return fbo_; }
  GLuint texture() const { return texture_; }
  int width() const { return width_; }
  int height() const { return height_; }
  ff::Viewport viewport() const {
    return {0, 0, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_)};
  }

 private:
  GLuint fbo_ = 0;
  GLuint texture_ = 0;
  int width_ = 0, height_ = 0;
};

class InputTexture {
 public:
  // Uploads a premultiplied top-down picture; with `padded` the texture is larger than the
  // picture and the rest is filled with opaque magenta (so stray samples show). Reuses the
  // texture when the sizes do not change. Leaves texture 0 bound.
  bool Upload(const Image& picture, bool padded, std::string* error);
  void Release();
  // The record to hand to PROCESS_OPENGL.
  ff::TextureRecord record() const { return record_; }
  GLuint texture() const { return record_.Handle; }

 private:
  ff::TextureRecord record_ = {0, 0, 0, 0, 0};
};

}  // namespace zulhost
