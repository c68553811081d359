// The effect's main pass: the effect's source wrapped by the framework's main
// (shaders/wrapper_main.glsl, assembled by shader_assembly.*), drawn into the output target with
// the fields and memories bound. While a step of the program is switched off for the frame
// (Studio_3D at rest, no inertia, a parameter folded at zero) or fixed for it (the inertia
// path), the frame draws a variant built without the other branch: the same picture, but a
// driver may run branches no pixel takes. Variants are compiled on first need; one that fails
// is not tried again and the complete program draws instead. With studio 3D on, the variants
// draw tiles (shaders/main_tiles.vert): where the mask field's quiet blocks say that every tap
// of the step reads 0, a variant built without those taps draws the same picture.
// Tests: main_variants_gputest.cpp, and the wrapper's in shaders/prelude_gputest.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/effect_setup.h"
#include "framework/frame_context.h"
#include "framework/memories.h"
#include "framework/pass.h"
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
                 const FrameworkParams& handles, const std::vector<std::string>& zeroParams);
  // Off: every frame draws the complete program (for comparing the two).
  void UseVariants(bool on) { variantsOn_ = on; }
  // At GL initialisation: lists every variant a control can reach for an output of
  // `kitViewport` (at any render scale), to be built ahead of the frame that first needs it;
  // those one control away from the current settings first.
  void PlanAhead(Size kitViewport, int64_t lowPassAbove);
  // Starts building the next listed variant that is not built yet; false when none is left. A
  // driver with parallel compiling builds it in the background; until a variant is ready the
  // complete program draws the same picture.
  bool StartNext();
  // Every listed variant is built (or failed) and has drawn.
  bool AheadDone() const;

  using Uniforms = std::function<void(const kit::Shader&)>;
  // Draws the frame's main pass in `pass` (its scope unbinds what is bound here): the variant
  // for the current switches, or `complete`, with the kit's uniforms (`kitUniforms`, for a
  // variant), the fields, the inertia inputs, the reveal and the memories bound, and the
  // effect's own uniforms (`effectUniforms`). With studio 3D on and the frame's quiet blocks
  // made, in two sets of tiles (main_tiles.vert): the variant with the step's mask-field taps
  // over the blocks that are not quiet, the one without them over the quiet blocks.
  // `target` is what the pass draws into (null: the host's framebuffer).
  void Draw(PassScope& pass, const FrameInfo& frame, const Fields& fields,
            const RenderTarget* target, float beatClock, const MemoriesStage& memories,
            const kit::Shader& complete, const Uniforms& kitUniforms,
            const Uniforms& effectUniforms, const kit::ScreenQuad& quad, FrameReport& report);
  // After the main draw, in the same scope: draws one variant that is built but has never
  // drawn, with this frame's bindings and an empty scissor box (nothing is written); true when
  // it drew one. A driver that finishes a program for the state it draws with (llvmpipe does,
  // taking as long as a frame) does that work now, one variant a frame, instead of on the frame
  // a control switches to it.
  bool WarmOne(PassScope& pass, const FrameInfo& frame, const Fields& fields,
               const RenderTarget* target, float beatClock, const MemoriesStage& memories,
               const kit::ScreenQuad& quad);
  void Release();

 private:
  static constexpr int kZeroSpan = 1 << kMaxZeroParams;
  // Studio 3D in a variant: off; on with its mask-field taps; on without them (drawn only
  // over the quiet blocks).
  enum Studio { kStudioOff = 0, kStudioTaps = 1, kStudioFlat = 2 };
  // Variant key: studio 3D (3) × inertia path (0 none, 1 taps, 2 field) × zero mask.
  static int Key(int studio, int inertiaPath, int zeroMask) {
    return (studio * 3 + inertiaPath) * kZeroSpan + zeroMask;
  }
  static int StudioOf(int key) { return key / (3 * kZeroSpan); }
  static int PathOf(int key) { return (key / kZeroSpan) % 3; }
  static int ZeroMaskOf(int key) { return key % kZeroSpan; }
  std::string VariantText(int key) const;
  static const char* VertexText(int key);
  int ZeroMask() const;
  // The key the settings now select for an output of `kitViewport`.
  int CurrentKey(Size kitViewport, int64_t lowPassAbove) const;
  // The key the frame's switches select (studio 3D with its taps when on).
  int FrameKey(const FrameInfo& frame) const;
  // The variant of `key`, built now if it was not started ahead; null while it is being built
  // or when it failed.
  const kit::Shader* Variant(int key, FrameReport& report);
  // Which tiles a studio 3D variant draws (main_tiles.vert's fxStudioTiles).
  enum Tiles { kTilesNotQuiet = 0, kTilesQuiet = 1, kTilesAll = 2 };
  // Draws `program`'s tiles with the tiles' vertex array (every tile when the frame made no
  // quiet blocks).
  void DrawTiles(PassScope& pass, const kit::Shader& program, const Fields& fields, Tiles tiles);
  // The frame's bindings and uniforms on a program in use.
  void Bind(PassScope& pass, const kit::Shader& program, const FrameInfo& frame,
            const Fields& fields, const RenderTarget* target, float beatClock,
            const MemoriesStage& memories) const;

  std::string effectSource_;
  std::string header_;
  EffectFeatures features_;
  std::vector<std::string> zeroNames_;
  std::vector<ParamRef> zeroRefs_;
  const kit::ParamList* params_ = nullptr;
  ParamRef studio3D_, inertia_, renderScale_;
  bool variantsOn_ = true;
  // By studio 3D (3) × inertia path (3: none, taps, field) × zero mask.
  static constexpr int kVariants = 3 * 3 * kZeroSpan;
  zul::Program variants_[kVariants];
  bool drawn_[kVariants] = {};  // drawn at least once since built
  std::vector<int> ahead_;      // keys to build ahead, in order
  GLuint tilesVao_ = 0;         // studio 3D's tiles read no vertex attributes
};

}  // namespace zul
