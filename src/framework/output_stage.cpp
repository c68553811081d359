/*
 * Carries one decision through a frame: ChooseMainTarget records the route in `kind_` and
 * `target_`, and Blit and Debris later act on it. They each return at once unless the route is
 * theirs, so at most one of them draws. ChooseMainTarget therefore has to come first in every
 * frame.
 */
#include "framework/output_stage.h"

#include <algorithm>

#include "framework/pass.h"
#include "platform/context.h"

namespace zul {

const RenderTarget* OutputStage::ChooseMainTarget(const FrameInfo& f, int preferredMaterial,
                                                  FrameReport& report) {
  const FrameControls& c = f.controls;
  kind_ = Kind::kDirect;
  target_ = nullptr;
  const DebrisMaterial& material =
      kDebrisMaterials[DebrisMaterialIndex(c.material, preferredMaterial)];
  // Debris wins over the blit and takes the scaled size itself; if Prepare fails, a reduced render
  // scale can still use the blit.
  if (c.material > 0 && c.debris > 0.001f &&
      debris_.Prepare(f.scaled.width, f.scaled.height, f.host[2], f.host[3], material)) {
    kind_ = Kind::kDebris;
    target_ = debris_.Intermediate();
  } else if (f.renderScale < 0.999f) {
    // If the build or the acquire fails, the route stays direct and the main pass draws at host
    // size.
    if (blit_.BuildPass(blitText_) &&
        SharedTargets().Acquire(blitTarget_, platform::CurrentContext(),
                                static_cast<uint32_t>(f.scaled.width),
                                static_cast<uint32_t>(f.scaled.height))) {
      kind_ = Kind::kBlit;
      target_ = blitTarget_.Target();
    }
  }
  report.debrisBuiltNow = debris_.BuiltNow();
  report.mainToBlit = kind_ == Kind::kBlit;
  report.debrisRan = kind_ == Kind::kDebris;
  report.mainTargetSize = target_ != nullptr ? Size{static_cast<int>(target_->width),
                                                    static_cast<int>(target_->height)}
                                             : f.Host();
  return target_;
}

void OutputStage::Blit(const FrameInfo& f, const kit::ScreenQuad& quad) const {
  if (kind_ != Kind::kBlit) return;
  // The main pass left the viewport at its target's size; at 50% of 128 × 72 the blit would cover
  // only 64 × 36.
  SetViewport(f.host);
  DrawWithInputs(blit_.Get(), {{"src", target_->texture}}, quad, [](const kit::Shader&) {});
}

void OutputStage::Debris(const FrameInfo& f, const Fields& fields, int preferredMaterial,
                         const kit::ScreenQuad& quad) {
  if (kind_ != Kind::kDebris) return;
  const FrameControls& c = f.controls;
  DebrisControls d;
  d.dt = f.frameStep;
  d.amount = c.debris;
  d.inertia = c.inertia;
  d.collide = c.collide;
  d.ground = c.ground;
  d.materialOption = c.material;
  d.preferredMaterial = preferredMaterial;
  std::copy(f.host, f.host + 4, d.hostViewport);
  debris_.Step(fields, d, quad);
}

void OutputStage::ForgetShared() {
  SharedTargets().Forget(blitTarget_);
  debris_.ForgetShared();
  // Pointed into a shared target just let go.
  target_ = nullptr;
}

void OutputStage::Release() {
  blit_.Release();
  SharedTargets().Release(blitTarget_, platform::CurrentContext());
  debris_.Release();
  kind_ = Kind::kDirect;
  target_ = nullptr;
}

}  // namespace zul
