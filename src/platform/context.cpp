#include "platform/context.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <EGL/egl.h>
#include <dlfcn.h>
#endif

namespace platform {

#if defined(_WIN32)
ContextKey CurrentContext() { return wglGetCurrentContext(); }
#else
// A Linux host may run EGL or GLX; ask EGL first, then GLX when the process has it loaded.
ContextKey CurrentContext() {
  if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) return egl;
  using GetCurrent = void* (*)();
  static GetCurrent glx = reinterpret_cast<GetCurrent>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
  return glx ? glx() : nullptr;
}
#endif

}  // namespace platform
