// Counts live GL objects by probing names, for tests that check that GL de-initialisation
// releases everything; Mesa hands out small consecutive names. Sync objects are handles, not
// names, and cannot be probed: fence_count.h counts the blob readback's fences through its seam.
#pragma once

#include <ostream>
#include <string>

#include "platform/gl.h"

namespace zultest {

struct GlObjectCount {
  int programs = 0, textures = 0, framebuffers = 0, buffers = 0, vertexArrays = 0, queries = 0;
  static GlObjectCount Now() {
    GlObjectCount c;
    for (GLuint n = 1; n < 4096; ++n) {
      c.programs += glIsProgram(n) ? 1 : 0;
      c.textures += glIsTexture(n) ? 1 : 0;
      c.framebuffers += glIsFramebuffer(n) ? 1 : 0;
      c.buffers += glIsBuffer(n) ? 1 : 0;
      c.vertexArrays += glIsVertexArray(n) ? 1 : 0;
      c.queries += glIsQuery(n) ? 1 : 0;
    }
    return c;
  }
  bool operator==(const GlObjectCount& o) const {
    return programs == o.programs && textures == o.textures && framebuffers == o.framebuffers &&
           buffers == o.buffers && vertexArrays == o.vertexArrays && queries == o.queries;
  }
  // "programs 3, textures 7, ...", for failure messages.
  std::string Text() const {
    return "programs " + std::to_string(programs) + ", textures " + std::to_string(textures) +
           ", framebuffers " + std::to_string(framebuffers) + ", buffers " +
           std::to_string(buffers) + ", vertex arrays " + std::to_string(vertexArrays) +
           ", queries " + std::to_string(queries);
  }
};

// Lets gtest print the counts when a comparison fails.
inline void PrintTo(const GlObjectCount& c, std::ostream* os) { *os << c.Text(); }

}  // namespace zultest
