// What the wrapper's inertia step reads, after the physics: for outputs above
// FrameInfo::largeOutputInertia's threshold, the low-passed displacement (inertia_lowpass.frag,
// one tap per output pixel instead of nine); for smaller outputs, the still blocks where the
// nine taps may be skipped (quiet_blocks.*: every displacement component within the taps' reach
// too short to lag the picture). Only for effects with the generic inertia.
// Tests: inertia_lowpass_gputest.cpp, quiet_blocks_gputest.cpp.
#pragma once

#include "framework/fields/quiet_blocks.h"
#include "framework/frame_context.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"

namespace zul {

class InertiaStage {
 public:
  bool Build(const char* lowPassText) {
    still_.Start();
    return lowPass_.BuildPass(lowPassText);
  }
  bool Exists() const { return inertiaField_.Exists(); }
  bool Make(Size field);
  // Sets `fields.inertia`, and `fields.inertiaStill` with its scale when the still blocks were
  // made. Leaves the viewport it found (the host's).
  void Run(const FrameInfo& frame, Fields& fields, const kit::ScreenQuad& quad,
           FrameReport& report);
  void Release();

 private:
  Program lowPass_;
  RenderTarget inertiaField_;
  QuietBlocks still_;  // where the nine inertia taps may be skipped
};

}  // namespace zul
