// The GPU memory a plug-in instance holds, as a host can find it: every texture and buffer
// name alive in the context, less those the host made itself, with their sizes asked of the
// driver (level 0 of a texture: width x height x depth x bits per texel; a buffer's size).
// Each object counts once, so a target that instances share counts once. Needs GL 4.5 (or
// ARB_direct_state_access) to ask a texture's size without binding it; false otherwise.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zulhost {

struct GlObjectSizes {
  int textures = 0;
  int buffers = 0;
  int64_t textureBytes = 0;
  int64_t bufferBytes = 0;
  // Textures by size and format, largest first: "1920x1080 RGBA16F x3".
  std::vector<std::string> textureKinds;
};

// Names of the live textures and buffers (probed from 1 to `limit`).
std::set<GLuint> LiveTextures(GLuint limit = 16384);
std::set<GLuint> LiveBuffers(GLuint limit = 16384);

// Sums the live textures and buffers not in the `host*` sets.
bool MeasureGlObjects(const std::set<GLuint>& hostTextures, const std::set<GLuint>& hostBuffers,
                      GlObjectSizes* out, std::string* error);

}  // namespace zulhost
