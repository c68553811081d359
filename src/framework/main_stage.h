// The effect's main pass: the effect's source wrapped by the framework's main
// (shaders/wrapper_main.glsl, assembled by shader_assembly.*), drawn into the output target with
// the fields and memories bound. While a step of the program is switched off for the frame
// (Studio_3D at rest, no inertia, a parameter folded at zero) or fixed for it (the inertia
// path), the frame draws a variant built without the other branch: the same picture, but a
// driver may run branches no pixel takes. Variants are compiled on first need; one that fails
// is not tried again and the complete program draws instead.
// Tests: main_variants_gputest.cpp, and the wrapper's in shaders/prelude_gputest.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/effect_setup.h"
#include "framework/frame_context.h"
#include "framework/memories.h"
#include "framework/program.h"
#include "kit/params.h"
#include "kit/shader.h"

namespace zul {

class MainStage {
 public:
  // Most parameters an effect may fold at zero.
  static constexpr int kMaxZeroParams = 2;

  // At effect setup: what the variants are assembled from.
  void Configure(const std::string& effectSource, const std::string& header,
                 const EffectFeatures& features, const kit::ParamList& params,
                 const std::vector<std::string>& zeroParams);
  // Off: every frame draws the complete program (for comparing the two).
  void UseVariants(bool on) { variantsOn_ = on; }

  // Readies the program for this frame (the variant for the current switches, or `complete`),
  // in use with the kit's uniforms sent, and binds the fields, the inertia inputs, the reveal
  // and the memories. `target` is what the pass draws into (null: the host's framebuffer).
  const kit::Shader& Begin(const FrameInfo& frame, const Fields& fields, const RenderTarget* target,
                           float beatClock, const MemoriesStage& memories,
                           const kit::Shader& complete,
                           const std::function<void(const kit::Shader&)>& kitUniforms);
  // After the draw: unbinds what Begin bound and uses program 0.
  void End(const FrameInfo& frame, const Fields& fields, const MemoriesStage& memories);
  void Release();

 private:
  const kit::Shader& Program(const FrameInfo& frame, const kit::Shader& complete,
                             const std::function<void(const kit::Shader&)>& kitUniforms);

  std::string effectSource_;
  std::string header_;
  EffectFeatures features_;
  std::vector<std::string> zeroNames_;
  std::vector<ParamRef> zeroRefs_;
  const kit::ParamList* params_ = nullptr;
  bool variantsOn_ = true;
  // By studio 3D (2) × inertia path (3: none, taps, field) × zero mask.
  static constexpr int kVariants = 2 * 3 * (1 << kMaxZeroParams);
  zul::Program variants_[kVariants];
};

}  // namespace zul
