// Sizes of the optional memories (echo frames, state pair, pre target) and the order in which
// the echo slots are handed to the effect. Plain arithmetic, no GL.
#pragma once

#include "framework/frame_math.h"

namespace zul {

// Largest echo frame or state target, in pixels: the pixel count of 1920 × 1080.
constexpr double kMemoryPixelCap = 2073600.0;

// Echo frame and state size: the host viewport times `scale` (each side rounded, at least 8),
// brought down to the pixel count of 1920 × 1080 with its aspect kept when larger.
Size MemorySize(int hostWidth, int hostHeight, float scale);

struct PreSettings {
  float scale = 0.5f;              // relative to the render-scaled frame
  double pixelBudget = 1036800.0;  // largest pre area (1440 × 720), never taken below 4096
  int fixedWidth = 0;              // above 0: the pre size is fixed
  int fixedHeight = 0;
};

// Pre size for a host viewport of W × H drawn at render scale s. Outputs of 720 rows or fewer
// keep their full size; larger ones keep at least 720 rows before the pixel budget applies.
Size PreSize(int hostWidth, int hostHeight, float renderScale, const PreSettings& settings);

// Slot shown as echoTex<i> (i = 0..3) for `count` slots written round-robin, the next write
// going to `writeIndex`: newest capture first, entries beyond the count repeat the oldest.
int EchoSlot(int writeIndex, int count, int i);

}  // namespace zul
