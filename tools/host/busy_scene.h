// The busy benchmark input: an opaque picture that moves everywhere, as a camera on a dancing
// crowd or moving footage does. Two sets of soft stripes pan across the whole frame in
// different directions and speeds while their colours drift, and soft-edged discs of many sizes
// sweep over them, so that every 4 × 4 block of pixels changes from one frame to the next and no
// part of the picture is quiet. Alpha is 1 everywhere. The picture is a pure function of the
// time and the size (in picture heights, so every size shows the same scene).
#pragma once

#include "tools/host/image.h"

namespace zulhost {

// Renders the frame at time t into `out` (resized to width x height): premultiplied RGBA8 with
// alpha 255 everywhere, rows top-down.
void RenderBusyFrame(double t, int width, int height, Image* out);

}  // namespace zulhost
