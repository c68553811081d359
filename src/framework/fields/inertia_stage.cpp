/*
 * Prepares the spring displacement for the inertia step by one of two routes, chosen per frame.
 * Large outputs get it low-passed into inertiaField_, the others get flags for the blocks where it
 * stays small. The report tells which route ran.
 */
#include "framework/fields/inertia_stage.h"

#include <algorithm>

#include "diagnostics/pass_timing.h"
#include "framework/pass.h"

namespace zul {

bool InertiaStage::Make(Size field) {
  inertiaField_.Release();
  return inertiaField_.Create(static_cast<uint32_t>(field.width),
                              static_cast<uint32_t>(field.height), GL_RGBA16F);
}

void InertiaStage::Run(const FrameInfo& f, Fields& fields, const kit::ScreenQuad& quad,
                       FrameReport& report) {
  // Set ahead of the early returns, so the texture is named even in frames where nothing draws
  // into it.
  fields.inertia = inertiaField_.texture;
  const kit::ScopedViewport hostViewport;
  if (!(f.controls.inertia > 0.0f)) return;
  // Height over width of the host viewport, 0.5625 for 1920 × 1080; a width of 0 counts as 1 to
  // avoid dividing by zero.
  const float aspYX = static_cast<float>(f.host[3]) / static_cast<float>(std::max<GLint>(1, f.host[2]));
  if (f.largeOutputInertia) {
    if (!inertiaField_.Exists() || !lowPass_.Ready()) return;
    diag::PassTimingStep(diag::kStepLowPass);
    RunPass(lowPass_.Get(), inertiaField_, {{"physTex", fields.physics}}, quad,
            [&](const kit::Shader& p) { p.Set("aspYX", aspYX); });
    report.inertiaLowPassRan = true;
    return;
  }
  diag::PassTimingStep(diag::kStepLowPass);
  const QuietInput displacement{fields.displacement, {1.0f, 1.0f, 0.0f, 0.0f}};
  report.inertiaStillRan = still_.Run(displacement, displacement, fields.size,
                                      InertiaTapReach(fields.size, aspYX), kInertiaStillLimit, quad);
  if (report.inertiaStillRan) {
    fields.inertiaStill = still_.Flags();
    fields.stillBlocksPerU = still_.BlocksPerU();
    fields.stillBlocksPerV = still_.BlocksPerV();
  }
}

void InertiaStage::Release() {
  lowPass_.Release();
  inertiaField_.Release();
  still_.Release();
}

}  // namespace zul
