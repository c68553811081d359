/*
 * Queries the GL state that drawing and pixel transfers depend on, changes only what differs from
 * the wanted value, and undoes those changes at scope end. Each guard's constructor records the
 * old values in its members and its destructor replays them, so both must run with the same
 * context current. InputSampler is no such guard: its object lives until Release is called, as it
 * has no destructor to delete it.
 */
#include "kit/gl_state.h"

namespace kit {
namespace {

// The capabilities the draw-state guard turns off, in bit order.
constexpr GLenum kOffCaps[] = {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST,
                               GL_SCISSOR_TEST};

// Both lists hold kParams entries in matching order, because the pixel-store guard indexes either
// one with the same bit number.
constexpr GLenum kPackParams[] = {GL_PACK_ROW_LENGTH, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_PIXELS,
                                  GL_PACK_SKIP_ROWS,  GL_PACK_SKIP_IMAGES,  GL_PACK_SWAP_BYTES,
                                  GL_PACK_LSB_FIRST,  GL_PACK_ALIGNMENT};
constexpr GLenum kUnpackParams[] = {
    GL_UNPACK_ROW_LENGTH,  GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS,
    GL_UNPACK_SKIP_IMAGES, GL_UNPACK_SWAP_BYTES,   GL_UNPACK_LSB_FIRST,   GL_UNPACK_ALIGNMENT};
// Alignment sits last in both lists and is the one parameter whose wanted value is not always 0.
constexpr int kAlignmentIndex = 7;

}  // namespace

ScopedDrawState::ScopedDrawState() {
  for (uint32_t i = 0; i < sizeof kOffCaps / sizeof kOffCaps[0]; ++i) {
    if (glIsEnabled(kOffCaps[i]) == GL_TRUE) {
      // With blending and the scissor test on, bits 0 and 4 are set and capsOn_ is 0x11; the
      // destructor enables just those two again.
      capsOn_ |= 1u << i;
      glDisable(kOffCaps[i]);
    }
  }
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask_);
  maskChanged_ = !(colorMask_[0] && colorMask_[1] && colorMask_[2] && colorMask_[3]);
  if (maskChanged_) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The query can write two values, front and back, so the array has room for both.
  glGetIntegerv(GL_POLYGON_MODE, polygonMode_);
  if (polygonMode_[0] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // The sampler binding can only be read for the active unit.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit_);
  for (GLuint unit = 0; unit < kGuardedUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_SAMPLER_BINDING, &samplers_[unit]);
    // glBindSampler takes the plain unit index, not GL_TEXTURE0 plus the index, and does not
    // depend on the active unit.
    if (samplers_[unit] != 0) glBindSampler(unit, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

// Only units that had a host sampler are bound again, so code within the scope must itself unbind
// a sampler it puts on another unit.
ScopedDrawState::~ScopedDrawState() {
  for (GLuint unit = 0; unit < kGuardedUnits; ++unit) {
    if (samplers_[unit] != 0) glBindSampler(unit, static_cast<GLuint>(samplers_[unit]));
  }
  // A host that had unit 0 active gets no call here, which relies on unit 0 being active again
  // when the scope ends.
  if (activeUnit_ != GL_TEXTURE0) glActiveTexture(static_cast<GLenum>(activeUnit_));
  if (polygonMode_[0] != GL_FILL) {
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode_[0]));
  }
  if (maskChanged_) glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
  for (uint32_t i = 0; i < sizeof kOffCaps / sizeof kOffCaps[0]; ++i) {
    if ((capsOn_ & (1u << i)) != 0) glEnable(kOffCaps[i]);
  }
}

// The parameters of one direction and the matching buffer binding are saved independently of the
// other direction, so a pack guard and an unpack guard can be alive together.
ScopedPixelStore::ScopedPixelStore(PixelDirection direction, GLint alignment, GLuint buffer)
    : direction_(direction) {
  const GLenum* params = direction == PixelDirection::kPack ? kPackParams : kUnpackParams;
  for (int i = 0; i < kParams; ++i) {
    const GLint want = i == kAlignmentIndex ? alignment : 0;
    glGetIntegerv(params[i], &saved_[i]);
    // If the host's alignment is 4 and 1 is asked for, with the rest at 0, only bit 7 is set and
    // the destructor makes a single glPixelStorei call.
    if (saved_[i] != want) {
      glPixelStorei(params[i], want);
      changed_ |= 1u << i;
    }
  }
  const bool pack = direction == PixelDirection::kPack;
  glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING,
                &savedBuffer_);
  if (static_cast<GLuint>(savedBuffer_) != buffer) {
    glBindBuffer(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, buffer);
    bufferChanged_ = true;
  }
}

ScopedPixelStore::~ScopedPixelStore() {
  const bool pack = direction_ == PixelDirection::kPack;
  if (bufferChanged_) {
    glBindBuffer(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER,
                 static_cast<GLuint>(savedBuffer_));
  }
  const GLenum* params = pack ? kPackParams : kUnpackParams;
  for (int i = 0; i < kParams; ++i) {
    if ((changed_ & (1u << i)) != 0) glPixelStorei(params[i], saved_[i]);
  }
}

bool InputSampler::Create() {
  // A repeated call keeps the existing object, so calling Create again neither leaks a sampler nor
  // changes the id.
  if (sampler_ != 0) return true;
  glGenSamplers(1, &sampler_);
  if (sampler_ == 0) return false;
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameterf(sampler_, GL_TEXTURE_MIN_LOD, 0.0f);
  glSamplerParameterf(sampler_, GL_TEXTURE_MAX_LOD, 0.0f);
  return true;
}

void InputSampler::Release() {
  if (sampler_ != 0) glDeleteSamplers(1, &sampler_);
  // Clearing the id makes a second Release harmless and lets Create make a new object later.
  sampler_ = 0;
}

}  // namespace kit
