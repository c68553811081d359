// The kit's state guards against a host that left everything they cover changed: inside, the
// state the plug-in draws, reads back or uploads with; afterwards, every one of the host's values.
#include <gtest/gtest.h>

#include "kit/gl_state.h"
#include "support/gl_test.h"

namespace kit {
namespace {

// Fits only state that is one integer, since the query writes into a single GLint; the colour mask
// and polygon mode are read into arrays instead.
GLint Get(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

// GL reports the sampler binding of the active unit only, so this switches to the unit asked for
// and then back. Without the switch back, the checks of GL_ACTIVE_TEXTURE that follow these calls
// would see the helper's unit, not the guard's.
GLint SamplerOn(GLuint unit) {
  const GLint active = Get(GL_ACTIVE_TEXTURE);
  glActiveTexture(GL_TEXTURE0 + unit);
  const GLint sampler = Get(GL_SAMPLER_BINDING);
  glActiveTexture(static_cast<GLenum>(active));
  return sampler;
}

constexpr GLenum kCaps[] = {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST,
                            GL_SCISSOR_TEST};
// The first and last guarded units and one between them. Unit 1 stays without a sampler, so the
// test can also see that an empty binding comes back empty.
constexpr GLuint kHostUnits[] = {0, 7, kGuardedUnits - 1};

using GlStateTest = zultest::GpuTest;

TEST_F(GlStateTest, DrawStateIsTheFramesInsideAndTheHostsAfter) {
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  for (GLenum cap : kCaps) glEnable(cap);
  // Alternating channels, so a restore that writes one value to all four fails.
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  for (GLuint unit : kHostUnits) glBindSampler(unit, sampler);
  // Neither unit 0, which the guard selects inside, nor a unit holding a sampler.
  glActiveTexture(GL_TEXTURE5);
  {
    ScopedDrawState frame;
    for (GLenum cap : kCaps)
      EXPECT_EQ(glIsEnabled(cap), GL_FALSE) << "capability 0x" << std::hex << cap;
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    // GL can return two values here, front and back, so the array needs room for both.
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    for (GLuint unit = 0; unit < kGuardedUnits; ++unit) EXPECT_EQ(SamplerOn(unit), 0) << unit;
    EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  }
  for (GLenum cap : kCaps)
    EXPECT_EQ(glIsEnabled(cap), GL_TRUE) << "capability 0x" << std::hex << cap;
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
  GLint mode[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_LINE);
  for (GLuint unit : kHostUnits) EXPECT_EQ(SamplerOn(unit), static_cast<GLint>(sampler)) << unit;
  EXPECT_EQ(SamplerOn(1), 0);
  EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE5);

  // The shared test context back to FFGL's default state.
  glActiveTexture(GL_TEXTURE0);
  for (GLuint unit : kHostUnits) glBindSampler(unit, 0);
  glDeleteSamplers(1, &sampler);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  for (GLenum cap : kCaps) glDisable(cap);
}

struct PixelStoreCase {
  PixelDirection direction;
  // The order is a contract: the test pairs these by index with its value arrays, and resets index
  // 7, the alignment, on its own.
  GLenum params[8];  // row length, image height, skip pixels, rows, images, swap, LSB, alignment
  GLenum bufferTarget;
  GLenum bufferBinding;
};

const PixelStoreCase kPixelStoreCases[] = {
    {PixelDirection::kPack,
     {GL_PACK_ROW_LENGTH, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS,
      GL_PACK_SKIP_IMAGES, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_ALIGNMENT},
     GL_PIXEL_PACK_BUFFER,
     GL_PIXEL_PACK_BUFFER_BINDING},
    {PixelDirection::kUnpack,
     {GL_UNPACK_ROW_LENGTH, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS,
      GL_UNPACK_SKIP_IMAGES, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ALIGNMENT},
     GL_PIXEL_UNPACK_BUFFER,
     GL_PIXEL_UNPACK_BUFFER_BINDING},
};

TEST_F(GlStateTest, PixelStoreIsWhollySetInsideAndTheHostsAfter) {
  // Each value differs from its counterpart in `tight`, so neither a skipped set nor a skipped
  // restore can pass.
  const GLint host[8] = {333, 7, 5, 3, 2, GL_TRUE, GL_TRUE, 8};
  // Alignment 1 means rows without padding: three RGB byte pixels take 9 bytes, where alignment 4
  // would step 12.
  const GLint tight[8] = {0, 0, 0, 0, 0, GL_FALSE, GL_FALSE, 1};
  for (const PixelStoreCase& c : kPixelStoreCases) {
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    for (int i = 0; i < 8; ++i) glPixelStorei(c.params[i], host[i]);
    glBindBuffer(c.bufferTarget, buffers[0]);
    {
      // Two distinct non-zero buffers tell the guard's binding from the host's.
      ScopedPixelStore store(c.direction, 1, buffers[1]);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(Get(c.params[i]), tight[i]) << "parameter " << i;
      EXPECT_EQ(Get(c.bufferBinding), static_cast<GLint>(buffers[1]));
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Get(c.params[i]), host[i]) << "parameter " << i;
    EXPECT_EQ(Get(c.bufferBinding), static_cast<GLint>(buffers[0]));

    glBindBuffer(c.bufferTarget, 0);
    glDeleteBuffers(2, buffers);
    // GL's initial values: zero or false for the first seven, 4 for the alignment.
    for (int i = 0; i < 7; ++i) glPixelStorei(c.params[i], 0);
    glPixelStorei(c.params[7], 4);
  }
}

}  // namespace
}  // namespace kit
