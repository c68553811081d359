#include "tools/host/inputs.h"

#include <algorithm>

namespace zulhost {

size_t InputCount(const PluginIdentity& identity) {
  size_t wanted = 1;
  if (identity.type == ff::kTypeSource) wanted = 0;
  if (identity.type == ff::kTypeMixer) wanted = 2;
  wanted = std::max<size_t>(wanted, identity.minInputs);
  // A maximum below the minimum is the plug-in's own contradiction: its minimum wins, since
  // fewer inputs than that make it fail every frame.
  if (identity.maxInputs >= identity.minInputs) {
    wanted = std::min<size_t>(wanted, identity.maxInputs);
  }
  return wanted;
}

}  // namespace zulhost
