// How many input textures a host hands a plug-in each frame, from what the plug-in declares: a
// source takes none, an effect one, a mixer two; never fewer than its declared minimum nor more
// than its declared maximum. No GL.
#pragma once

#include <cstddef>

#include "tools/host/plugin_library.h"

namespace zulhost {

size_t InputCount(const PluginIdentity& identity);

}  // namespace zulhost
