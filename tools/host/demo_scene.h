// The built-in demo input: a person-like figure that walks across the frame, stops, waves its
// arms and walks back, drawn on the CPU with a soft anti-aliased alpha matte over a transparent
// background (or, on request, over an opaque dark backdrop). The picture is a pure function of
// the time and the size, so every run and every build sees the same input.
#pragma once

#include "tools/host/image.h"

namespace zulhost {

// Where the figure is and what it is doing at time t (the scene loops every kDemoPeriod s).
struct DemoPose {
  double x = 0;      // figure centre, as a fraction of the frame width
  int facing = 1;    // +1 walks/looks right, -1 left
  double walk = 0;   // 0 standing .. 1 full stride
  double wave = 0;   // 0 arms by the side .. 1 waving
  double phase = 0;  // gait phase in radians, grows with the distance walked
};
constexpr double kDemoPeriod = 16.0;
DemoPose DemoPoseAt(double t);

// Renders the frame at time t into `out` (resized to width x height): premultiplied RGBA8,
// rows top-down. With `backdrop` a dark vertical gradient with alpha 1 fills the background.
void RenderDemoFrame(double t, int width, int height, bool backdrop, Image* out);

// A still benchmark picture: `count` bright discs (0..16, on a 4 x 4 grid) on a dark opaque
// background, so that a "Bright" blob source finds exactly that many blobs.
void RenderDiscField(int count, int width, int height, Image* out);

}  // namespace zulhost
