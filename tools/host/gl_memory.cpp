/*
 * Finds the textures and buffers alive in the current GL context by probing names, and adds up the
 * memory of those a host did not make. MeasureGlObjects walks the names from LiveTextures and
 * LiveBuffers, skips the host's sets and asks the driver for each remaining object's size.
 * Textures of equal size and format are grouped on the way for the readable list.
 */
#include "tools/host/gl_memory.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace zulhost {
namespace {

std::string FormatName(GLint format) {
  switch (format) {
    case GL_RGBA8:
      return "RGBA8";
    case GL_RGBA16F:
      return "RGBA16F";
    case GL_RGBA32F:
      return "RGBA32F";
    case GL_RG16F:
      return "RG16F";
    case GL_RGBA32UI:
      return "RGBA32UI";
    case GL_R8:
      return "R8";
    default:
      return "format 0x" + [format] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(format));
        return std::string(hex);
      }();
  }
}

}  // namespace

std::set<GLuint> LiveTextures(GLuint limit) {
  std::set<GLuint> names;
  // The limit itself is not probed: 16384 ends at name 16383. A name that was generated but never
  // bound is not a texture yet and is left out.
  for (GLuint n = 1; n < limit; ++n) {
    if (glIsTexture(n)) names.insert(n);
  }
  return names;
}

std::set<GLuint> LiveBuffers(GLuint limit) {
  std::set<GLuint> names;
  for (GLuint n = 1; n < limit; ++n) {
    if (glIsBuffer(n)) names.insert(n);
  }
  return names;
}

bool MeasureGlObjects(const std::set<GLuint>& hostTextures, const std::set<GLuint>& hostBuffers,
                      GlObjectSizes* out, std::string* error) {
  // Checked before *out is reset, so a refusal leaves the caller's old numbers in place.
  if (!(GLEW_VERSION_4_5 || GLEW_ARB_direct_state_access)) {
    *error = "the context cannot tell object sizes (no GL 4.5 or ARB_direct_state_access)";
    return false;
  }
  *out = GlObjectSizes{};
  // (bytes, width, height, format) -> count, for the kinds list.
  std::map<std::tuple<int64_t, GLint, GLint, GLint>, int> kinds;
  for (GLuint t : LiveTextures()) {
    if (hostTextures.count(t) != 0) continue;
    GLint w = 0, h = 0, d = 0, format = 0, bits = 0;
    glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_WIDTH, &w);
    glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_DEPTH, &d);
    glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    for (GLenum size : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                        GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_DEPTH_SIZE, GL_TEXTURE_STENCIL_SIZE}) {
      GLint b = 0;
      glGetTextureLevelParameteriv(t, 0, size, &b);
      bits += b;
    }
    // Starting in 64 bits matters: 8192x8192 RGBA32F is 8589934592 bits, too many for an int, and
    // gives 1073741824 bytes.
    const int64_t bytes = int64_t{w} * h * std::max(d, 1) * bits / 8;
    ++out->textures;
    out->textureBytes += bytes;
    ++kinds[std::make_tuple(bytes, w, h, format)];
  }
  for (GLuint b : LiveBuffers()) {
    if (hostBuffers.count(b) != 0) continue;
    GLint64 size = 0;
    glGetNamedBufferParameteri64v(b, GL_BUFFER_SIZE, &size);
    ++out->buffers;
    out->bufferBytes += size;
  }
  // The map sorts by bytes first, so walking it backwards lists the largest kinds first.
  for (auto it = kinds.rbegin(); it != kinds.rend(); ++it) {
    const auto& [bytes, w, h, format] = it->first;
    (void)bytes;
    out->textureKinds.push_back(std::to_string(w) + "x" + std::to_string(h) + " " +
                                FormatName(format) + " x" + std::to_string(it->second));
  }
  // Errors raised by the queries are cleared so that a later glGetError does not report them.
  while (glGetError() != GL_NO_ERROR) {
  }
  return true;
}

}  // namespace zulhost
