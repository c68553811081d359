/*
 * Makes a current OpenGL 4.1+ core context with nothing on screen, through EGL's surfaceless
 * platform or, on Windows, through a window that stays hidden. GlContext::Create hands over to the
 * one platform function compiled in, which asks for versions from 4.6 downwards, wraps the first
 * context it gets in an owning object, makes it current, and only then loads the entry points and
 * records the description. Until that wrapper exists, each failure path frees what it has acquired
 * by hand; afterwards the wrapper's destructor does it. On EGL all contexts share one counted
 * display.
 */
#include "tools/host/gl_context.h"

#include <GL/glew.h>

#include <cstdio>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>
#endif

namespace zulhost {
namespace {

// Core versions to ask for, newest first; anything below 4.1 is useless to an FFGL 2 plug-in.
constexpr int kVersions[][2] = {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}};

// Loads the entry points through GLEW with the new context current, then checks the version
// the driver really gave.
bool LoadGl(std::string* error) {
  // Without this GLEW trusts the old extension string, which core profiles do not offer, and may
  // leave entry points null.
  glewExperimental = GL_TRUE;
  const GLenum rc = glewInit();
#if !defined(_WIN32)
  // Debian's GLEW is built for GLX: under EGL it loads every entry point and then reports that
  // there is no X display. That code therefore means success here.
  const bool ok = rc == GLEW_OK || rc == GLEW_ERROR_NO_GLX_DISPLAY;
#else
  const bool ok = rc == GLEW_OK;
#endif
  if (!ok) {
    *error = "glewInit failed with code " + std::to_string(rc);
    return false;
  }
  // glewInit may leave GL_INVALID_ENUM behind on core profiles (it queries GL_EXTENSIONS).
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint major = 0, minor = 0;
  // Both start at 0, so a query that writes nothing is rejected as version 0.0. A 4.0 context
  // fails as well, on the minor number.
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major < 4 || (major == 4 && minor < 1)) {
    *error = "OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " is older than 4.1";
    return false;
  }
  return true;
}

std::string DescribeCurrent() {
  // glGetString returns null on error, and building a std::string from null is undefined, hence
  // the "?".
  auto str = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  GLint flags = 0;
  glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
  std::string text = str(GL_RENDERER) + ", OpenGL " + str(GL_VERSION);
  if (flags & GL_CONTEXT_FLAG_DEBUG_BIT) text += ", debug";
  return text;
}

#if !defined(_WIN32)

// The surfaceless display is one per process and shared by every context made on it, so it is
// terminated only when the last context goes. Plain constant-initialised globals: contexts held
// by other static objects may be destroyed at exit, after any function-local static would be.
std::mutex gDisplayMutex;
// Read and written under gDisplayMutex; it holds an initialised display exactly while
// gDisplayUsers is above zero.
EGLDisplay gDisplay = EGL_NO_DISPLAY;
int gDisplayUsers = 0;

// Spaces around both strings make this a whole-word search: "EGL_KHR_image" is not found in a list
// that holds just "EGL_KHR_image_base". A null list counts as empty.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::string all = std::string(" ") + list + " ";
  return all.find(std::string(" ") + name + " ") != std::string::npos;
}

// Takes one reference on the shared display, initialising it for the first user. A success must be
// paired with one ReleaseDisplay; a failure leaves the count alone and needs none.
EGLDisplay AcquireDisplay(std::string* error) {
  std::lock_guard<std::mutex> lock(gDisplayMutex);
  if (gDisplayUsers == 0) {
    // Asked without a display, EGL lists its client extensions, or returns null if it has no such
    // list, which HasExtension reads as absent.
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExt, "EGL_MESA_platform_surfaceless")) {
      *error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
      return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
      *error = "eglGetPlatformDisplayEXT is missing";
      return EGL_NO_DISPLAY;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
      *error = "cannot initialise the EGL surfaceless display";
      return EGL_NO_DISPLAY;
    }
    // Stored only after eglInitialize succeeded, so a failed attempt leaves the globals untouched
    // and the next call starts afresh.
    gDisplay = display;
  }
  ++gDisplayUsers;
  // Handing everyone the same display also makes sharing possible: EGL shares objects only between
  // contexts of one display.
  return gDisplay;
}

void ReleaseDisplay() {
  std::lock_guard<std::mutex> lock(gDisplayMutex);
  if (gDisplayUsers > 0 && --gDisplayUsers == 0) {
    eglTerminate(gDisplay);
    gDisplay = EGL_NO_DISPLAY;
  }
}

// Owns the EGL context and one reference on the display, both acquired by CreateEgl before
// construction.
class EglContext final : public GlContext {
 public:
  EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  ~EglContext() override {
    // A context destroyed while current lives on until it is unbound, so it is unbound first. The
    // display reference goes last, because eglDestroyContext still needs an initialised display.
    if (eglGetCurrentContext() == context_) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display_, context_);
    ReleaseDisplay();
  }
  bool MakeCurrent() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  void ReleaseCurrent() override {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  std::string Describe() const override { return description_; }
  const void* Native() const override { return context_; }
  void SetDescription(std::string d) { description_ = std::move(d); }

 private:
  EGLDisplay display_;
  EGLContext context_;
  std::string description_;
};

std::unique_ptr<GlContext> CreateEgl(bool debug, std::string* error, const void* share) {
  EGLDisplay display = AcquireDisplay(error);
  if (display == EGL_NO_DISPLAY) return nullptr;
  const char* ext = eglQueryString(display, EGL_EXTENSIONS);
  if (!HasExtension(ext, "EGL_KHR_no_config_context") ||
      !HasExtension(ext, "EGL_KHR_surfaceless_context")) {
    *error = "EGL lacks EGL_KHR_no_config_context or EGL_KHR_surfaceless_context";
    ReleaseDisplay();
    return nullptr;
  }
  // The bound API is per thread and starts as OpenGL ES; without this call eglCreateContext would
  // take the attributes as a request for an ES context.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *error = "EGL cannot bind the desktop OpenGL API";
    ReleaseDisplay();
    return nullptr;
  }
  EGLContext context = EGL_NO_CONTEXT;
  // A driver that stops at 4.5 refuses the first request and answers the second, so the loop ends
  // with the newest version it grants.
  for (const auto& v : kVersions) {
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                              v[0],
                              EGL_CONTEXT_MINOR_VERSION,
                              v[1],
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                              EGL_CONTEXT_OPENGL_DEBUG,
                              debug ? EGL_TRUE : EGL_FALSE,
                              EGL_NONE};
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR,
                               share ? const_cast<void*>(share) : EGL_NO_CONTEXT, attribs);
    if (context != EGL_NO_CONTEXT) break;
  }
  if (context == EGL_NO_CONTEXT) {
    *error = "eglCreateContext gave no OpenGL 4.1+ core context (EGL error 0x" + [] {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(eglGetError()));
      return std::string(buf);
    }() + ")";
    // Released only after the message is built: eglGetError reports on the latest EGL call, and
    // eglTerminate would overwrite the code.
    ReleaseDisplay();
    return nullptr;
  }
  // From here the wrapper holds the context and the display reference, so the returns below must
  // not call ReleaseDisplay themselves, or the count would drop twice.
  auto result = std::make_unique<EglContext>(display, context);
  if (!result->MakeCurrent()) {
    *error = "eglMakeCurrent failed";
    return nullptr;
  }
  if (!LoadGl(error)) return nullptr;
  result->SetDescription(DescribeCurrent());
  return result;
}

#else  // _WIN32

// WGL_ARB_create_context and WGL_ARB_create_context_profile tokens.
constexpr int kWglContextMajorVersion = 0x2091;
constexpr int kWglContextMinorVersion = 0x2092;
constexpr int kWglContextFlags = 0x2094;
constexpr int kWglContextProfileMask = 0x9126;
constexpr int kWglContextDebugBit = 0x0001;
// Same value as the debug bit, but the two never meet: this one goes under the profile mask, the
// other under the context flags.
constexpr int kWglContextCoreProfileBit = 0x0001;
using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const wchar_t kWindowClass[] = L"zulhost_gl_window";

// Owns the window, its device context and the GL context together, since the GL context can only
// be made current on a device context with a matching pixel format.
class WglContext final : public GlContext {
 public:
  WglContext(HWND window, HDC dc, HGLRC context) : window_(window), dc_(dc), context_(context) {}
  ~WglContext() override {
    // Teardown runs in reverse order of creation: unbind, delete the context, give back the device
    // context, then destroy the window it belongs to.
    if (wglGetCurrentContext() == context_) wglMakeCurrent(nullptr, nullptr);
    if (context_) wglDeleteContext(context_);
    if (dc_) ReleaseDC(window_, dc_);
    if (window_) DestroyWindow(window_);
  }
  bool MakeCurrent() override { return wglMakeCurrent(dc_, context_) == TRUE; }
  void ReleaseCurrent() override { wglMakeCurrent(nullptr, nullptr); }
  std::string Describe() const override { return description_; }
  const void* Native() const override { return context_; }
  void SetDescription(std::string d) { description_ = std::move(d); }

 private:
  HWND window_;
  HDC dc_;
  HGLRC context_;
  std::string description_;
};

// Works in two steps, because the modern creation function can only be looked up while some
// context is current: a legacy context is made for the lookup, and the core context then replaces
// it on the same window.
std::unique_ptr<GlContext> CreateWgl(bool debug, std::string* error, const void* share) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSW wc = {};
  // The window keeps one private device context for its whole life, so the pixel format and the
  // handle stored in WglContext stay valid.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = module;
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);  // fails harmlessly when a previous context registered it
  // The window is never shown: it only lends its device context a pixel format.
  HWND window = CreateWindowExW(0, kWindowClass, L"zulhost", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16,
                                nullptr, nullptr, module, nullptr);
  if (!window) {
    *error = "cannot create the hidden window";
    return nullptr;
  }
  HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.cDepthBits = 24;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc, &pfd);
  // Cleans up the window and device context for failures before WglContext owns them. It must not
  // be used after that point, or both would be released twice.
  auto fail = [&](const char* what) {
    *error = what;
    ReleaseDC(window, dc);
    DestroyWindow(window);
    return nullptr;
  };
  // A window's pixel format can be set only once, and wglCreateContext needs it set beforehand.
  if (format == 0 || !SetPixelFormat(dc, format, &pfd)) return fail("cannot set a pixel format");
  // wglCreateContextAttribsARB is only reachable through a current legacy context.
  HGLRC legacy = wglCreateContext(dc);
  if (!legacy || !wglMakeCurrent(dc, legacy)) {
    if (legacy) wglDeleteContext(legacy);
    return fail("cannot create a legacy WGL context");
  }
  auto createAttribs = reinterpret_cast<CreateContextAttribsFn>(
      reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB")));
  HGLRC context = nullptr;
  if (createAttribs) {
    for (const auto& v : kVersions) {
      const int attribs[] = {kWglContextMajorVersion,
                             v[0],
                             kWglContextMinorVersion,
                             v[1],
                             kWglContextProfileMask,
                             kWglContextCoreProfileBit,
                             kWglContextFlags,
                             debug ? kWglContextDebugBit : 0,
                             0};
      context = createAttribs(dc, static_cast<HGLRC>(const_cast<void*>(share)), attribs);
      if (context) break;
    }
  }
  // The legacy context has served its purpose once the loop is done. It is unbound before
  // deletion, and it goes whether or not a core context was obtained.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  if (!context) {
    return fail(createAttribs ? "wglCreateContextAttribsARB gave no OpenGL 4.1+ core context"
                              : "wglCreateContextAttribsARB is missing");
  }
  auto result = std::make_unique<WglContext>(window, dc, context);
  if (!result->MakeCurrent()) {
    *error = "wglMakeCurrent failed";
    return nullptr;
  }
  if (!LoadGl(error)) return nullptr;
  result->SetDescription(DescribeCurrent());
  return result;
}

#endif

}  // namespace

// The new context becomes current on the calling thread in place of whatever was current there. A
// null `error` is allowed: messages then go to a local string, so the platform code can write
// through the pointer unchecked.
std::unique_ptr<GlContext> GlContext::Create(bool debug, std::string* error,
                                             const GlContext* shareWith) {
  std::string ignored;
  if (!error) error = &ignored;
  const void* share = shareWith ? shareWith->Native() : nullptr;
#if defined(_WIN32)
  return CreateWgl(debug, error, share);
#else
  return CreateEgl(debug, error, share);
#endif
}

}  // namespace zulhost
