// An OpenGL 4.1+ core context without a window system of zulhost's own: EGL surfaceless on
// Linux (Mesa llvmpipe), a hidden window with WGL on Windows. GL entry points are loaded
// through GLEW once the context is current.
#pragma once

#include <memory>
#include <string>

namespace zulhost {

class GlContext {
 public:
  virtual ~GlContext() = default;
  // Creates a 4.1-or-later core context (debug context when asked) and makes it current; with
  // `shareWith`, one that shares that context's objects (textures, buffers, programs; vertex
  // arrays and framebuffers stay per context). Returns null and fills *error on failure.
  static std::unique_ptr<GlContext> Create(bool debug, std::string* error,
                                           const GlContext* shareWith = nullptr);
  virtual bool MakeCurrent() = 0;
  virtual void ReleaseCurrent() = 0;
  // Renderer and version strings, for logs.
  virtual std::string Describe() const = 0;
  // The platform's handle of the context (EGLContext, HGLRC).
  virtual const void* Native() const = 0;
};

}  // namespace zulhost
