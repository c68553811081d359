/*
 * Runs InputCount over a table of plug-in types and declared limits, checking the default count
 * for a type, the clamping at both ends and the case where the two limits contradict each other.
 */
#include "tools/host/inputs.h"

#include <gtest/gtest.h>

namespace zulhost {
namespace {

TEST(InputCount, ByTypeWithinTheDeclaredCounts) {
  struct Case {
    const char* what;
    uint32_t type, min, max;
    size_t inputs;
  } cases[] = {
      {"effect", ff::kTypeEffect, 1, 1, 1},
      {"effect taking none or one", ff::kTypeEffect, 0, 1, 1},
      {"effect that wants two", ff::kTypeEffect, 2, 4, 2},
      {"mixer", ff::kTypeMixer, 2, 2, 2},
      {"mixer declaring one to four", ff::kTypeMixer, 1, 4, 2},
      {"mixer of at most one", ff::kTypeMixer, 1, 1, 1},
      {"mixer of three", ff::kTypeMixer, 3, 3, 3},
      {"source", ff::kTypeSource, 0, 0, 0},
      {"source declaring the kit's 1..1", ff::kTypeSource, 1, 1, 1},
      {"maximum below the minimum", ff::kTypeEffect, 2, 0, 2},
  };
  for (const Case& c : cases) {
    // A fresh identity per row keeps one case from leaking into the next.
    PluginIdentity id;
    id.type = c.type;
    id.minInputs = c.min;
    id.maxInputs = c.max;
    EXPECT_EQ(InputCount(id), c.inputs) << c.what;
  }
}

}  // namespace
}  // namespace zulhost
