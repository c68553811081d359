// Loads the GL entry points (GLEW) once per process, with a GL context current.
#pragma once

namespace platform {

// True when the entry points are loaded. The first call initialises GLEW; its outcome is
// latched, so a failure fails every later call too.
bool LoadGLOnce();

}  // namespace platform
