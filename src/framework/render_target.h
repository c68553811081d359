// A render target: one framebuffer with one colour texture (RGBA8, RG16F, RGBA16F or RGBA32F
// with linear filtering, or RGBA32UI with nearest; clamp to edge, one level), and the ping-pong
// pair that every temporal field is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/gl.h"

namespace zul {

struct RenderTarget {
  uint32_t width = 0;
  uint32_t height = 0;
  GLenum internalFormat = 0;
  GLuint fbo = 0;      // 0: the target does not exist
  GLuint texture = 0;

  // Fails without any change when the target exists already; otherwise leaves it empty on
  // failure (no names, an incomplete framebuffer). Restores the framebuffer and texture bindings.
  bool Create(uint32_t w, uint32_t h, GLenum format);
  // Deletes what exists and empties the target; harmless when empty.
  void Release();
  bool Exists() const { return fbo != 0; }
  bool Is(uint32_t w, uint32_t h) const { return Exists() && width == w && height == h; }
  // Clears to (0, 0, 0, 0) over the whole target; binds and restores framebuffers and viewport.
  void Clear() const;
};

// A framebuffer that draws into several existing targets of one size at once (colour
// attachments 0, 1, ... in the order given, every draw buffer on). It owns its framebuffer
// only; the textures stay the targets'. Make it again whenever one of the targets is made again.
struct MultiTarget {
  static constexpr size_t kMaxTargets = 4;
  uint32_t width = 0;
  uint32_t height = 0;
  GLuint fbo = 0;

  // Fails without any change when it exists already, or when there are none or more than
  // kMaxTargets targets, or they differ in size, or one does not exist. Restores the
  // framebuffer bindings.
  bool Create(std::initializer_list<const RenderTarget*> targets);
  void Release();
  bool Exists() const { return fbo != 0; }
};

// Two targets of one size and format; [index] holds the newest result.
struct PingPong {
  RenderTarget member[2];
  int index = 0;

  RenderTarget& Read() { return member[index]; }
  RenderTarget& Write() { return member[index ^ 1]; }
  const RenderTarget& Newest() const { return member[index]; }
  void Flip() { index ^= 1; }
  void Release() {
    member[0].Release();
    member[1].Release();
  }
  bool Exists() const { return member[0].Exists() && member[1].Exists(); }
};

}  // namespace zul
