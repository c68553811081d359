// What `zulhost info` finds out about a plug-in, gathered once and then printed as the table
// people read or as JSON for scripts (`info --json`), so that both always say the same.
#pragma once

#include <string>
#include <vector>

#include "tools/host/parameters.h"
#include "tools/host/plugin_library.h"

namespace zulhost {

struct InfoReport {
  std::string path;
  PluginIdentity identity;
  size_t inputsSent = 0;  // how many inputs zulhost hands over
  bool logCallback = false;
  int thumbnailWidth = 0, thumbnailHeight = 0;  // 0: none
  std::vector<ParameterInfo> params;
  std::string displayNamesMissing;  // why there are no display names (no GL context); empty
};

// The report as one JSON object, indented by `indent` spaces (its first line too).
std::string InfoJson(const InfoReport& report, int indent);

}  // namespace zulhost
