// Zul Alpha: a person matte from any picture. The network (net/segmenter.h) finds the person in
// the region the controls choose, the matte's passes (matte.h) smooth, grow and refine its mask,
// and the output pass (the kit's main program, alpha_output.frag) cuts the input out by it.
#pragma once

#include "alpha/matte.h"
#include "kit/plugin.h"
#include "net/segmenter.h"

namespace zul::alpha {

class AlphaEffect : public kit::Effect {
 public:
  AlphaEffect();
  ~AlphaEffect() override;

 protected:
  // Both models and every matte program are built here, so that no frame waits for a compile.
  ff::Result OnGLInit() override;
  ff::Result Render(const ff::ProcessOpenGL& frame) override;
  void Clean() override;

 private:
  net::Segmenter segmenter_;
  MattePasses matte_;
};

}  // namespace zul::alpha
