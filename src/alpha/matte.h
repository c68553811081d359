// The matte's passes between the network's mask and the output pass: temporal smoothing and
// Grow at the mask's size, and the guided filter's coefficients at a working size that does not
// grow with the output (alpha_controls.h, GuideSizeFor). The output pass (alpha_output.frag)
// reads what they leave. Programs are built in Build at GL initialisation; targets are made on
// the frame that needs them at their size; everything goes in Release.
#pragma once

#include "alpha/alpha_controls.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"

namespace zul::alpha {

struct MatteFrame {
  GLuint input = 0;         // the host's input texture
  GLuint inputSampler = 0;  // the sampler object it is read through (0: its own settings)
  float maxU = 1.0f;        // the part of it that holds the picture
  float maxV = 1.0f;
  GLuint mask = 0;  // the network's mask over the region, probability in red
  int maskWidth = 0;
  int maskHeight = 0;
  int outputWidth = 1;  // the output's size
  int outputHeight = 1;
  int model = 0;  // history restarts when the model or the region changes
  AlphaControls controls;
};

class MattePasses {
 public:
  // Every program, with the context current; false when one does not build.
  bool Build();
  // Runs the passes of this frame; false (nothing to draw) when a target cannot be made or a
  // program is missing. Leaves the framebuffers, units, program and viewport as it found them.
  bool Run(const MatteFrame& frame, const kit::ScreenQuad& quad);
  // The mask after smoothing and Grow, the mask's size, over the region.
  GLuint Mask() const { return grown_ != nullptr ? grown_->texture : 0; }
  // The guided filter's mean (a, b) over the frame at the working size; 0 when Refine is 0.
  GLuint Guide() const { return guideReady_ ? guideA_.texture : 0; }
  void Release();

 private:
  bool MakeTargets(const MatteFrame& frame, const GuideSize& guide);
  void RunTemporal(const MatteFrame& frame, const kit::ScreenQuad& quad);
  void RunGrow(const MatteFrame& frame, const kit::ScreenQuad& quad);
  void RunGuide(const MatteFrame& frame, const GuideSize& guide, const kit::ScreenQuad& quad);

  Program temporal_, grow_, guidePrep_, box_, guideCoef_;
  PingPong history_;              // temporal smoothing, mask size
  RenderTarget growAcross_;       // Grow's first direction, mask size
  RenderTarget growDone_;         // Grow's result, mask size
  RenderTarget guideA_, guideB_;  // the guided filter's working targets
  const RenderTarget* grown_ = nullptr;
  bool guideReady_ = false;
  bool historyWarm_ = false;
  int lastModel_ = -1;
  Region lastRegion_;
};

}  // namespace zul::alpha
