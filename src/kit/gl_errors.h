// Our own allocations must not leave a GL error for the host to find: after an allocating call
// the kit and the framework take the error flags and turn an out-of-memory into a failed
// allocation of their own.
#pragma once

#include "platform/gl.h"

namespace kit {

// Takes every pending GL error flag; true when one of them was GL_OUT_OF_MEMORY.
inline bool TookOutOfMemory() {
  bool outOfMemory = false;
  for (int i = 0; i < 16; ++i) {  // a context has few flags; never spin on a lost context
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    if (e == GL_OUT_OF_MEMORY) outOfMemory = true;
  }
  return outOfMemory;
}

}  // namespace kit
