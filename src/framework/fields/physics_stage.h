// Body physics, at 480 × field height (physics.frag): the body velocity from an optical-flow
// window over the smoothed mask's signal, and an inertial spring whose displacement lags the
// body (`physField`: rg velocity, ba displacement). One pass writes four targets: the spring
// velocity with this frame's signal, the physics field, a two-channel copy of the signal for the
// next frame, and a two-channel copy of the displacement for the wrapper's nine inertia taps.
// Before it, one pass copies the field's soft mask and luma into the two-channel targets the
// window reads (signal_copy.frag), and the quiet blocks mark where the window reads only zeros.
// Tests: physics_gputest.cpp.
#pragma once

#include "framework/fields/quiet_blocks.h"
#include "framework/frame_context.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"

namespace zul {

class PhysicsStage {
 public:
  bool Build(const char* physicsText, const char* signalCopyText);
  bool Exists() const;
  // (Re)makes every target at the field size, cleared; the physics starts cold.
  bool Make(Size field);
  // One physics step of `frame.frameStep` seconds from `fields.mask`; sets `fields.physics` and
  // `fields.displacement`.
  void Run(const FrameInfo& frame, Fields& fields, const kit::ScreenQuad& quad,
           FrameReport& report);
  void Release();

 private:
  void StepUniforms(const kit::Shader& program, const FrameInfo& frame, const Fields& fields) const;

  Program physics_, signalCopy_;
  // physField, and beside it (sharing its index) the spring velocity with this frame's signal
  // (physVTex), and the signal as the physics pass wrote it (the spring velocity's ba), RG16F.
  PingPong physField_;
  PingPong springVelocityField_;
  PingPong signalField_;
  // This frame's soft mask and luma (signalCopy_, RG16F), the same beside the previous signal
  // (signalPair_, RGBA16F), both written in one pass (copyOut_); the spring displacement
  // (dispField_, RG16F, physField_'s newest ba).
  RenderTarget signalCopyTarget_;
  RenderTarget signalPair_;
  MultiTarget copyOut_;
  RenderTarget dispField_;
  MultiTarget physicsOut_[2];  // spring velocity, physics, signal member k and displacement
  QuietBlocks physicsQuiet_;   // where the flow window reads only zeros
  WarmUp physWarm_;
};

}  // namespace zul
