// Loads the GL entry points (GLEW) once per process, with a GL context current.
#pragma once

#include <string>

namespace platform {

// True when the entry points are loaded. The first call initialises GLEW; its outcome is
// latched, so a failure fails every later call too. When that first call fails it describes
// the failure in *failure (when given), for the caller's log; later calls leave it alone.
bool LoadGLOnce(std::string* failure = nullptr);

}  // namespace platform
