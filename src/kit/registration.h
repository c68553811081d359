// The plug-in's identity and factory, registered once by static initialisation when the
// library loads, and the records the host reads from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/ffgl.h"

namespace kit {

class Plugin;
using Factory = std::unique_ptr<Plugin> (*)();

struct PluginDescriptor {
  const char* id = "";    // cut to 4 characters in the record
  const char* name = "";  // cut to 16 characters in the record
  uint32_t apiMajor = 2;
  uint32_t apiMinor = 1;
  uint32_t versionMajor = 1;
  uint32_t versionMinor = 0;
  uint32_t type = ff::kTypeEffect;
  const char* description = "";
  const char* about = "";
  Factory factory = nullptr;
};

// The fixed-width record: ID and name cut to their widths and padded with NULs.
ff::PluginInfo MakeInfoRecord(const PluginDescriptor& d);

void RegisterPlugin(const PluginDescriptor& d);
// Null until a plug-in registered.
const ff::PluginInfo* RegisteredInfo();
const ff::PluginExtendedInfo* RegisteredExtendedInfo();
Factory RegisteredFactory();
// The registered name as the record holds it (at most 16 characters), empty when none.
std::string RegisteredName();

struct PluginRegistrar {
  explicit PluginRegistrar(const PluginDescriptor& d) { RegisterPlugin(d); }
};

}  // namespace kit
