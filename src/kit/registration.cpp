/*
 * Holds the one plug-in identity of the library. RegisterPlugin copies the descriptor into a
 * static registry, and the accessors return pointers into it, so the host's records live as long
 * as the registry. Registering again overwrites the same records.
 */
#include "kit/registration.h"

#include <cstring>

namespace kit {
namespace {

struct Registry {
  bool registered = false;
  ff::PluginInfo info{};
  std::string description;
  std::string about;
  ff::PluginExtendedInfo extended{};
  Factory factory = nullptr;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// A source as long as the field leaves no terminating NUL, so readers must bound their scan by the
// width, as RegisteredName does with strnlen.
void CopyCut(char* dst, size_t width, const char* src) {
  std::memset(dst, 0, width);
  if (src == nullptr) return;
  for (size_t i = 0; i < width && src[i] != '\0'; ++i) dst[i] = src[i];
}

}  // namespace

ff::PluginInfo MakeInfoRecord(const PluginDescriptor& d) {
  ff::PluginInfo info{};
  info.APIMajorVersion = d.apiMajor;
  info.APIMinorVersion = d.apiMinor;
  CopyCut(info.PluginUniqueID, sizeof info.PluginUniqueID, d.id);
  CopyCut(info.PluginName, sizeof info.PluginName, d.name);
  info.PluginType = d.type;
  return info;
}

void RegisterPlugin(const PluginDescriptor& d) {
  Registry& r = TheRegistry();
  r.info = MakeInfoRecord(d);
  r.description = d.description ? d.description : "";
  r.about = d.about ? d.about : "";
  r.extended.PluginMajorVersion = d.versionMajor;
  r.extended.PluginMinorVersion = d.versionMinor;
  // These point into the registry's own strings, so they are taken after both strings have their
  // final text; assigning a string later could move its buffer.
  r.extended.Description = r.description.c_str();
  r.extended.About = r.about.c_str();
  r.extended.FreeFrameExtendedDataSize = 0;
  r.extended.FreeFrameExtendedDataBlock = nullptr;
  r.factory = d.factory;
  r.registered = true;
}

const ff::PluginInfo* RegisteredInfo() {
  return TheRegistry().registered ? &TheRegistry().info : nullptr;
}

const ff::PluginExtendedInfo* RegisteredExtendedInfo() {
  return TheRegistry().registered ? &TheRegistry().extended : nullptr;
}

Factory RegisteredFactory() { return TheRegistry().factory; }

std::string RegisteredName() {
  if (!TheRegistry().registered) return std::string();
  const ff::PluginInfo& info = TheRegistry().info;
  return std::string(info.PluginName, strnlen(info.PluginName, sizeof info.PluginName));
}

}  // namespace kit
