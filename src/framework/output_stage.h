// Where the main pass draws and how its picture reaches the host's framebuffer, the frame's last
// stage. With debris on, the main pass draws into the shared debris intermediate and the debris
// layer (debris/) draws the final picture around it; with a render scale below full, it draws
// into the shared blit target, which blit.frag scales up into the host's framebuffer; otherwise
// it draws straight into the host's framebuffer.
// Tests: blit_gputest.cpp, debris/debris_pipeline_gputest.cpp, and pipeline_gputest.cpp.
#pragma once

#include "framework/debris/debris_layer.h"
#include "framework/frame_context.h"
#include "framework/program.h"
#include "framework/shared_targets.h"
#include "kit/screen_quad.h"

namespace zul {

class OutputStage {
 public:
  void SetBlitText(const char* text) { blitText_ = text; }
  // Starts building the next program Render_Scale or Material can reach (the blit, then the
  // debris layer's); false when none is left.
  bool StartNext() {
    if (blit_.NotBuilt()) {
      blit_.StartPass(blitText_);
      return true;
    }
    return debris_.StartNext();
  }
  bool AheadDone() const { return !blit_.NotBuilt() && debris_.AllStarted() && debris_.AheadDone(); }
  // After the frame's output, with the host's framebuffer and viewport set: one debris shape's
  // passes drawn once, when built (DebrisLayer::WarmNext).
  bool WarmNext(const FrameInfo& frame, const Fields& fields, const kit::ScreenQuad& quad) {
    return debris_.WarmNext(fields, frame.scaled, frame.host, quad);
  }
  DebrisLayer& Debris() { return debris_; }
  const DebrisLayer& Debris() const { return debris_; }

  // Chooses the main pass's target for the frame: the debris intermediate, the blit target, or
  // null for the host's framebuffer. The main pass's scope binds it (pass.h).
  const RenderTarget* ChooseMainTarget(const FrameInfo& frame, int preferredMaterial,
                                       FrameReport& report);
  // The blit, when the main pass drew into the blit target.
  void Blit(const FrameInfo& frame, const kit::ScreenQuad& quad) const;
  // The debris layer's step, when the main pass drew into its intermediate: the final picture
  // into the host's framebuffer at the host viewport.
  void Debris(const FrameInfo& frame, const Fields& fields, int preferredMaterial,
              const kit::ScreenQuad& quad);
  void Release();
  // Lets go of the shared targets without a GL call (released away from the context).
  void ForgetShared();

 private:
  enum class Kind { kDirect, kBlit, kDebris };

  const char* blitText_ = nullptr;
  Program blit_;
  SharedTargetHandle blitTarget_;
  DebrisLayer debris_;
  Kind kind_ = Kind::kDirect;
  const RenderTarget* target_ = nullptr;
};

}  // namespace zul
