/*
 * Loads a plug-in without making an instance, asks its library for the thumbnail and saves it as a
 * PNG, stopping at the first step that fails with exit code 1 and the reason on stderr.
 */
#include "tools/host/thumbnail.h"

#include <cstdio>
#include <vector>

#include "tools/host/files.h"
#include "tools/host/session.h"

namespace zulhost {

bool ReadThumbnail(PluginLibrary* library, Image* picture) {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  // The picture is filled in only after the call succeeds, so on false it keeps what it held
  // before.
  if (!library->Thumbnail(&w, &h, &rgba)) return false;
  picture->width = static_cast<int>(w);
  picture->height = static_cast<int>(h);
  picture->rgba = std::move(rgba);
  return true;
}

int RunThumbnail(const std::string& plugin, const std::string& output) {
  std::string error;
  Session session(ContractCheck::kOff);  // no instance, no context: library calls only
  const LoadedPlugin* loaded = session.Load(plugin, &error);
  Image picture;
  if (loaded == nullptr) {
    std::fprintf(stderr, "zulhost: %s\n", error.c_str());
    return 1;
  }
  if (!ReadThumbnail(loaded->library.get(), &picture)) {
    std::fprintf(stderr, "zulhost: %s has no thumbnail (GET_THUMBNAIL failed)\n", plugin.c_str());
    return 1;
  }
  // The || skips WritePng when the folder cannot be made, so error still holds the first reason.
  if (!MakeParentFolders(output, &error) || !WritePng(output, picture, &error)) {
    std::fprintf(stderr, "zulhost: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "zulhost: %dx%d thumbnail written to %s\n", picture.width, picture.height,
               output.c_str());
  return 0;
}

}  // namespace zulhost
