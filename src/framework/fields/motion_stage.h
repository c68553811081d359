// The motion field, at 480 × field height (motion.frag): a decaying history of where the
// picture's luma changed, the raw change and the luma itself. Its newest result is
// `motionField`. Runs when the effect's setup switched motion on. Test: motion_gputest.cpp.
#pragma once

#include "framework/frame_context.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"

namespace zul {

class MotionStage {
 public:
  bool Build(const char* motionText) { return motion_.BuildPass(motionText); }
  bool Exists() const { return motionField_.Exists(); }
  // (Re)makes both members, cleared; the history starts cold.
  bool Make(Size field);
  // Motion of `fields.input` against the history; sets `fields.motion`.
  void Run(const FrameInfo& frame, Fields& fields, const kit::ScreenQuad& quad);
  // The target `fields.motion` names.
  const RenderTarget& Newest() const { return motionField_.Newest(); }
  void Release();

 private:
  Program motion_;
  PingPong motionField_;
  WarmUp motionWarm_;
};

}  // namespace zul
