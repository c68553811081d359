// Input stabilisation and the motion reveal, the frame's first stage. The stab pass steadies the
// input's alpha edge over time (stab.frag) at the input's size, limited to the render-scaled
// size; its result replaces the host input for every later pass. The reveal pass marks changed
// pixels between the two newest stabilised inputs and keeps a fading trail (reveal.frag).
// Tests: stab_gputest.cpp, reveal_gputest.cpp, and the frame's in pipeline_gputest.cpp.
#pragma once

#include "framework/frame_context.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"

namespace zul {

class StabStage {
 public:
  // GL initialisation: compiles the stab program, and starts building the reveal program when
  // the frame can ask for it (it waits for it on first use).
  bool Build(const char* stabText, const char* revealText, bool reveal);
  // Decides whether the stab runs (edge smoothing in the "Person" scope, or the reveal asked
  // for), (re)makes its targets and runs it. Returns the input every later pass reads: the
  // newest stabilised input, or `input` when the stab did not run. Leaves the viewport it
  // found (the host's).
  GLuint Run(const FrameInfo& frame, GLuint input, const kit::ScreenQuad& quad,
             FrameReport& report);
  // The newest reveal-field member, 0 until one exists.
  GLuint NewestReveal() const { return revealField_.Newest().texture; }
  // GL context current: programs and targets go, the switches and the latch are cleared.
  void Release();

 private:
  Program stab_, reveal_;
  Program stabFetch_;  // the stab reading texel for texel, while it is as large as its input
  const char* revealText_ = nullptr;
  PingPong stabInput_;
  PingPong revealField_;
  WarmUp stabWarm_, revealWarm_;
  Size stabSize_;
  bool stabActive_ = false;    // the stab ran in the previous frame
  bool revealActive_ = false;  // the reveal was asked for in the previous frame
};

}  // namespace zul
