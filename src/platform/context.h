// The GL context that is current on this thread, as an opaque key (WGL, EGL or GLX handle).
#pragma once

namespace platform {

using ContextKey = const void*;

// The current context's handle, or null when none is current.
ContextKey CurrentContext();

}  // namespace platform
