#include "platform/gl_loader.h"

#include <mutex>
#include <string>

#include "platform/gl.h"

namespace platform {

bool LoadGLOnce(std::string* failure) {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [failure] {
    glewExperimental = GL_TRUE;
    const GLenum err = glewInit();
    bool ok = err == GLEW_OK;
#if !defined(_WIN32)
    // Debian's GLEW is built for GLX: under an EGL context it loads every entry point and then
    // reports that it found no X display. That code is not a failure.
    if (err == GLEW_ERROR_NO_GLX_DISPLAY) ok = true;
#endif
    // glewInit may leave an error behind on core contexts; do not hand it to the host.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (ok && (glCreateShader == nullptr || glGenFramebuffers == nullptr)) ok = false;
    if (!ok && failure != nullptr) {
      *failure = "GLEW initialisation failed (code " + std::to_string(err) + ")";
    }
    loaded = ok;
  });
  return loaded;
}

}  // namespace platform
