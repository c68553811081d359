// The mask field, at 480 × field height: the person mask from the input's alpha or a luma key
// (mask.frag), its small and wide blurs (blur.frag, skipped in blocks with no mask within the
// wide kernel's reach), and the temporal smoothing of its edge (field_smooth.frag). Its newest
// result is `maskField`. Tests: mask_gputest.cpp, blur_gputest.cpp, field_smooth_gputest.cpp.
#pragma once

#include "framework/fields/quiet_blocks.h"
#include "framework/frame_context.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"

namespace zul {

class MaskStage {
 public:
  bool Build(const char* maskText, const char* blurText, const char* smoothText);
  bool Exists(Size field) const;
  // (Re)makes every target at the field size; the smoothing starts cold.
  bool Make(Size field);
  // Mask, blurs and smoothing of `fields.input`; sets `fields.mask`, and while studio 3D is on
  // its quiet blocks (`fields.studioQuiet`).
  void Run(const FrameInfo& frame, Fields& fields, const kit::ScreenQuad& quad,
           FrameReport& report);
  // The target `fields.mask` names.
  const RenderTarget& Newest() const { return smoothedField_.Newest(); }
  void Release();

 private:
  Program mask_, blur_, smooth_;
  RenderTarget maskRaw_;  // unsmoothed mask field
  RenderTarget blurScratch_;
  PingPong smoothedField_;
  QuietBlocks blurQuiet_;  // where the mask blurs read only zeros
  QuietBlocks studioQuiet_;  // where the studio 3D taps read only zeros
  WarmUp smoothWarm_;
};

}  // namespace zul
