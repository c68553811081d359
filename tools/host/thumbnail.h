// A plug-in's thumbnail (GET_THUMBNAIL), which hosts show in their effect browsers: read as a
// picture, and written by `zulhost thumbnail PLUGIN out.png`.
#pragma once

#include <string>

#include "tools/host/image.h"
#include "tools/host/plugin_library.h"

namespace zulhost {

// The thumbnail as the plug-in hands it over (RGBA8, top row first, straight alpha); false
// when the plug-in has none.
bool ReadThumbnail(PluginLibrary* library, Image* picture);

// zulhost thumbnail: loads the plug-in, writes its thumbnail as a PNG. Exit code 0, or 1 with
// the reason when it has none or the file cannot be written.
int RunThumbnail(const std::string& plugin, const std::string& output);

}  // namespace zulhost
