/*
 * A dispatcher answers each host call by its code, with no state outside the instance it hands
 * out. Instantiation links the program, looks up its uniform and makes a vertex array; the
 * returned pointer comes back as the handle for every draw and finally for release. Instantiation,
 * drawing and release all make GL calls, so they need the host's context current.
 */
#include "tools/host/builtin_passthrough.h"

#include <GL/glew.h>

#include <memory>
#include <string>

#include "tools/host/gl_program.h"

namespace zulhost {
namespace {

// Needs no vertex buffer: vertex ids 0, 1 and 2 give corners (0,0), (2,0) and (0,2), so positions
// (-1,-1), (3,-1) and (-1,3). That triangle covers the whole viewport, and uv runs from 0 to 1
// across the visible part.
const char* const kVertex =
    "#version 410 core\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "  uv = corner;\n"
    "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";
// inputTexture is never set from the C++ side: a sampler uniform starts at 0, which is why Draw
// binds the input on unit 0.
const char* const kFragment =
    "#version 410 core\n"
    "uniform sampler2D inputTexture;\n"
    "uniform vec2 maxUV;\n"
    "in vec2 uv;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = texture(inputTexture, uv * maxUV); }\n";

struct PassThroughInstance {
  GLuint program = 0;
  GLuint vertexArray = 0;
  GLint maxUV = -1;
};

ff::Mixed Answer(uint32_t value) {
  ff::Mixed m;
  // Clears the full pointer width first, since the 32-bit value may fill only part of it.
  m.PointerValue = nullptr;
  m.UIntValue = value;
  return m;
}

ff::Mixed Pointer(const void* p) {
  ff::Mixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}

ff::Mixed Instantiate() {
  auto self = std::make_unique<PassThroughInstance>();
  std::string error;
  self->program = LinkProgram(kVertex, kFragment, &error);
  if (self->program == 0) return Answer(ff::kFail);
  self->maxUV = glGetUniformLocation(self->program, "maxUV");
  glGenVertexArrays(1, &self->vertexArray);
  return Pointer(self.release());  // owned by the host's handle until DEINSTANTIATE_GL
}

ff::Result Draw(PassThroughInstance* self, const ff::ProcessOpenGL* frame) {
  if (frame == nullptr || frame->numInputTextures < 1 || frame->inputTextures == nullptr ||
      frame->inputTextures[0] == nullptr) {
    return ff::kFail;
  }
  const ff::TextureRecord& in = *frame->inputTextures[0];
  // Rejects empty sizes before any GL state changes, and keeps both maxUV ratios above 0 and at
  // most 1.
  if (in.Width == 0 || in.Height == 0 || in.HardwareWidth < in.Width ||
      in.HardwareHeight < in.Height) {
    return ff::kFail;
  }
  glUseProgram(self->program);
  // The picture may fill only part of its texture: 1920 used of 2048 allocated gives 0.9375, so
  // sampling stops at the picture's edge.
  glUniform2f(self->maxUV, static_cast<float>(in.Width) / static_cast<float>(in.HardwareWidth),
              static_cast<float>(in.Height) / static_cast<float>(in.HardwareHeight));
  glBindVertexArray(self->vertexArray);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, in.Handle);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  return ff::kSuccess;
}

}  // namespace

ff::Mixed BuiltInPassThroughMain(uint32_t code, ff::Mixed input, void* instance) {
  // Static, because the host receives pointers to these records and may read them after the call
  // returns.
  static const ff::PluginInfo info = {2, 1, {'Z', 'H', 'P', 'T'}, "Built-in Pass", ff::kTypeEffect};
  static const ff::PluginExtendedInfo extended = {
      1, 0, "Draws its input unchanged", "zulhost's own baseline for bench", 0, nullptr};
  auto* self = static_cast<PassThroughInstance*>(instance);
  switch (code) {
    case ff::kGetInfo:
      return Pointer(&info);
    case ff::kGetExtendedInfo:
      return Pointer(&extended);
    case ff::kInitialiseV2:
    case ff::kDeinitialise:
      return Answer(ff::kSuccess);
    case ff::kGetPluginCaps:
      return Answer(input.UIntValue == ff::kCapMinInputFrames ||
                            input.UIntValue == ff::kCapMaxInputFrames
                        ? 1u
                        : ff::kFalse);
    case ff::kGetNumParameters:
      return Answer(0);
    case ff::kInstantiateGL:
      return Instantiate();
    case ff::kProcessOpenGL:
      if (self == nullptr) return Answer(ff::kFail);
      return Answer(Draw(self, static_cast<const ff::ProcessOpenGL*>(input.PointerValue)));
    case ff::kDeinstantiateGL:
      if (self == nullptr) return Answer(ff::kFail);
      glDeleteProgram(self->program);
      glDeleteVertexArrays(1, &self->vertexArray);
      delete self;  // made by Instantiate, owned through the host's handle
      return Answer(ff::kSuccess);
    case ff::kGetInputStatus:
      return Answer(ff::kInputInUse);
    case ff::kSetTime:
    case ff::kSetBeatInfo:
    case ff::kSetHostInfo:
    case ff::kResize:
      // Nothing is stored on a resize: Draw sets no viewport and uses whichever one is current.
      return Answer(self == nullptr ? ff::kFail : ff::kSuccess);
    default:
      return Answer(ff::kFail);
  }
}

}  // namespace zulhost
