/*
 * Checks the size arithmetic with tables of inputs and exact expected sizes, so a change from
 * truncation to rounding, or in the order of floor and cap, shows up as a one-pixel difference.
 */
#include "framework/memory_sizes.h"

#include <gtest/gtest.h>

namespace zul {
namespace {

// In the 2160-row case half size gives 1920 × 1080, twice the pixel budget, so both sides are
// divided by the square root of 2 and truncated: 1357.6 becomes 1357 and 763.7 becomes 763.
TEST(MemorySizes, PreSize) {
  const PreSettings defaults;
  PreSettings fixed;
  fixed.fixedWidth = 96;
  fixed.fixedHeight = 64;
  PreSettings smallBudget;
  smallBudget.pixelBudget = 100.0;  // never below 4096
  struct Case {
    const char* what;
    int w, h;
    float renderScale;
    PreSettings settings;
    Size pre;
  } cases[] = {
      {"1080 rows: cut to exactly 720", 1920, 1080, 1.0f, defaults, {1280, 720}},
      {"720 rows: no reduction", 1280, 720, 1.0f, defaults, {1280, 720}},
      {"2160 rows: half size, then the budget", 3840, 2160, 1.0f, defaults, {1357, 763}},
      {"render-scaled to 1080 rows", 3840, 2160, 0.5f, defaults, {1280, 720}},
      {"render-scaled to 720 rows", 2560, 1440, 0.5f, defaults, {1280, 720}},
      {"small output", 64, 36, 1.0f, defaults, {64, 36}},
      {"tiny output, render-scale floor of 16", 20, 20, 0.5f, defaults, {16, 16}},
      {"budget floor", 640, 480, 1.0f, smallBudget, {73, 55}},
      {"fixed size", 3840, 2160, 1.0f, fixed, {96, 64}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreSize(c.w, c.h, c.renderScale, c.settings), c.pre) << c.what;
  }
}

// 4000 × 1200 holds about 2.315 times the cap; dividing each side by the root, 1.5215, gives
// 2629.1 and 788.7, truncated so the area stays under the cap.
TEST(MemorySizes, EchoAndStateSizeAreCappedAt1080p) {
  struct Case {
    int w, h;
    float scale;
    Size size;
  } cases[] = {
      {3840, 2160, 1.0f, {1920, 1080}},  // state scale 1: the cap
      {3840, 2160, 0.5f, {1920, 1080}},  // exactly the cap: kept
      {1920, 1080, 0.5f, {960, 540}},    // default history scale
      {4000, 1200, 1.0f, {2629, 788}},   // aspect kept, truncated
      {10, 6, 0.5f, {8, 8}},             // floor of 8
      {101, 51, 0.5f, {51, 26}},         // halves round away from zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemorySize(c.w, c.h, c.scale), c.size) << c.w << "x" << c.h << " " << c.scale;
  }
}

}  // namespace
}  // namespace zul
