// Body physics, at 480 × field height (physics.frag): the body velocity from an optical-flow
// window over the smoothed mask's signal, and an inertial spring whose displacement lags the
// body (`physField`: rg velocity, ba displacement). One pass writes four targets: the spring
// velocity with this frame's signal, the physics field, a two-channel copy of the signal for the
// next frame, and a two-channel copy of the displacement for the wrapper's nine inertia taps.
// Before it, one pass copies the field's soft mask and luma into the two-channel targets the
// window reads (signal_copy.frag), and the quiet blocks mark where the window reads only zeros.
// Tests: physics_gputest.cpp.
#pragma once

#include <string>

#include "framework/fields/quiet_blocks.h"
#include "framework/frame_context.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"

namespace zul {

class PhysicsStage {
 public:
  bool Build(const char* physicsText, const char* signalCopyText, const char* flowText);
  bool Exists() const;
  // (Re)makes every target at the field size, cleared; the physics starts cold.
  bool Make(Size field);
  // One physics step of `frame.frameStep` seconds from `fields.mask`; sets `fields.physics` and
  // `fields.displacement`.
  void Run(const FrameInfo& frame, Fields& fields, const kit::ScreenQuad& quad,
           FrameReport& report);
  void Release();

  // The physics pre-pass (signal, gradients and temporal derivative once per texel, read by
  // the window instead of differencing the signal). Off: over the demo scene it moves a few
  // pixels by up to 7 levels of 255 (the flow of weakly structured windows follows rounding).
  // With it off its programs are not compiled and the literal window runs everywhere.
  static constexpr bool kFlowPrePass = false;
  // For comparing the two windows: the pre-pass on or off from the next frame (its programs
  // are built then when they were not at GL initialisation).
  void UsePrePass(bool on) { prePass_ = on; }

 private:
  bool PrePassReady();
  void StepUniforms(const kit::Shader& program, const FrameInfo& frame, const Fields& fields) const;

  Program physics_, signalCopy_, flow_, physicsInner_;
  PingPong physField_;    // physField; shares its index with physVField_ and signalField_
  PingPong physVField_;   // spring velocity and this frame's signal
  PingPong signalField_;  // the signal as the physics pass wrote it (physVField_'s ba), RG16F
  // This frame's soft mask and luma (signalCopy_, RG16F), the same beside the previous signal
  // (signalPair_, RGBA16F), both written in one pass (copyOut_); the spring displacement
  // (dispField_, RG16F, physField_'s newest ba).
  RenderTarget signalCopyTarget_;
  RenderTarget signalPair_;
  MultiTarget copyOut_;
  RenderTarget dispField_;
  MultiTarget physicsOut_[2];  // spring velocity, physics, signal member k and displacement
  RenderTarget flowField_;     // the pre-pass's output
  QuietBlocks physicsQuiet_;   // where the flow window reads only zeros
  WarmUp physWarm_;
  bool prePass_ = kFlowPrePass;
  std::string physicsText_;  // the frame's physics program text, for the pre-pass window's
  const char* flowText_ = nullptr;
};

}  // namespace zul
