// GL state a plug-in's drawing depends on but a host does not always leave at its default: the
// render state of the fixed stages (blending, culling, depth and stencil tests, scissor, colour
// mask, polygon mode), sampler objects on the texture units the passes use, and the pixel-store
// state of readbacks and uploads. Each guard sets what the plug-in relies on and, when it ends,
// puts back exactly what it changed, so that a tidy host pays a few queries and nothing else.
// Tests: tests/gpu/kit_gl_state_gputest.cpp (the kit includes no test support).
#pragma once

#include <cstdint>

#include "platform/gl.h"

namespace kit {

// Texture units whose sampler objects the draw-state guard clears: every unit a pass of the kit
// or the framework binds a texture on.
constexpr GLuint kGuardedUnits = 16;

// For the length of a frame: blending, face culling, the depth, stencil and scissor tests off,
// every colour channel written, polygons filled, and no sampler object on units 0 ..
// kGuardedUnits - 1 (textures sample with their own parameters), unit 0 active. Puts back the
// host's values of all of it, the active unit included.
class ScopedDrawState {
 public:
  ScopedDrawState();
  ~ScopedDrawState();
  ScopedDrawState(const ScopedDrawState&) = delete;
  ScopedDrawState& operator=(const ScopedDrawState&) = delete;

 private:
  uint32_t capsOn_ = 0;  // bit i: capability i of the guarded list was on and is now off
  GLboolean colorMask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  bool maskChanged_ = false;
  GLint polygonMode_[2] = {GL_FILL, GL_FILL};
  GLint samplers_[kGuardedUnits] = {};
  GLint activeUnit_ = GL_TEXTURE0;
};

// Which half of the pixel store a guard sets: readbacks (pack) or uploads (unpack).
enum class PixelDirection { kPack, kUnpack };

// Sets the whole pack or unpack state: row length, image height, skipped pixels, rows and
// images 0, no swapped bytes or LSB first, the given alignment, and `buffer` bound to the
// pixel-pack or pixel-unpack target (0: client memory). Puts back what it changed.
class ScopedPixelStore {
 public:
  ScopedPixelStore(PixelDirection direction, GLint alignment, GLuint buffer);
  ~ScopedPixelStore();
  ScopedPixelStore(const ScopedPixelStore&) = delete;
  ScopedPixelStore& operator=(const ScopedPixelStore&) = delete;

 private:
  static constexpr int kParams = 8;
  PixelDirection direction_;
  GLint saved_[kParams] = {};
  uint32_t changed_ = 0;  // bit i: parameter i was set
  GLint savedBuffer_ = 0;
  bool bufferChanged_ = false;
};

// A sampler object of the plug-in's own for the host's input texture: linear, clamped to the
// edge, level 0 only, so that the filter and wrap settings the host gave its texture neither
// matter nor change. Made at GL initialisation, released in the clean hook.
class InputSampler {
 public:
  bool Create();
  void Release();
  GLuint Id() const { return sampler_; }

 private:
  GLuint sampler_ = 0;
};

}  // namespace kit
