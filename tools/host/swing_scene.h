// The fast-motion input: an opaque cut-out disc, 0.2 picture heights across, that swings from
// one side of a transparent frame to the other and back, about a second each way, as a
// performer's hand or head sweeping across a keyed picture does. It moves fast enough for the
// framework's body velocity to shed debris on every swing and for the studio relighting to
// follow it. Colour bands run across the disc, so that pieces and tiles cut from it differ.
// A pure function of the time and the size (in picture heights, so every size shows the same
// scene).
#pragma once

#include "tools/host/image.h"

namespace zulhost {

// The disc's centre at time t, in picture heights from the bottom-left corner, for a picture of
// `aspect` (width ÷ height).
struct SwingPosition {
  double x = 0.0, y = 0.0;
};
SwingPosition SwingCentre(double t, double aspect);
constexpr double kSwingRadius = 0.1;  // picture heights

// Renders the frame at time t into `out` (resized to width x height): premultiplied RGBA8, the
// disc opaque with a one-pixel soft rim, transparent black elsewhere; rows top-down.
void RenderSwingFrame(double t, int width, int height, Image* out);

}  // namespace zulhost
