// The debris layer: up to 96 pieces that break off the moving body, simulated on the GPU in
// four 96 × 1 float state textures (a ping-pong pair each), captured into an atlas at birth and
// drawn around the effect's picture into the host's framebuffer.
//
// The frame uses it through two operations. Prepare, before the main pass: builds the programs
// on first use and the state on first use, and hands out the shared intermediate target the
// main pass then draws into. Step, after the main pass: simulation, atlas capture, the screen
// pass (where each piece lands and how it looks, once per piece), culling (piece bits per
// output tile), and the render pass, the frame's final output: the picture over the whole
// viewport, then the tiles some piece can touch.
#pragma once

#include <cstdint>
#include <string>

#include "framework/debris/materials.h"
#include "framework/frame_math.h"
#include "framework/render_target.h"
#include "framework/shared_targets.h"
#include "kit/screen_quad.h"
#include "kit/shader.h"

namespace zul {

constexpr int kDebrisPieces = 96;
constexpr int kDebrisTile = 16;  // culling tile, output pixels
constexpr int kDebrisShapes = 9;  // render program variants: shapes 0..8 (8 and above alike)

// Fragment program texts of the layer, as compiled (each a complete program).
struct DebrisProgramTexts {
  std::string simulation;
  std::string render;  // without its shape: see DebrisRenderText
  std::string atlas;
  std::string cull;
  std::string screen;   // where each piece lands, for the culling and render passes
  std::string picture;  // the picture under the tiles (not used by the reference loop)
  std::string tiles;    // vertex program of the tiled render pass
  bool referenceLoop = false;  // render visits all pieces over the whole viewport
};
// The product's texts; `referenceLoop` builds the render pass that visits all 96 pieces for
// every pixel instead of the culled ones (same picture, for tests and benchmarks).
DebrisProgramTexts DebrisPrograms(bool referenceLoop = false);
// The render text as compiled for one shape (0..8).
std::string DebrisRenderText(const std::string& render, int shape);

// What the frame hands the debris step.
struct DebrisFrame {
  GLuint physField = 0;     // newest physics field (rg body velocity)
  GLuint smoothedField = 0; // newest smoothed mask field
  GLuint motionField = 0;   // newest motion field, or the smoothed field without motion
  bool useMotion = false;
  float dt = 1.0f / 60.0f;  // frame step
  float amount = 0.0f;      // `Debris`
  float inertia = 1.0f;     // `Inertia`
  float collide = 1.0f;     // `Collide`
  float ground = 1.0f;      // `Ground`
  int materialOption = 0;   // `Material` option index
  int preferredMaterial = 0;
  GLint hostViewport[4] = {0, 0, 0, 0};
};

class DebrisLayer {
 public:
  DebrisLayer() : texts_(DebrisPrograms()) {}
  ~DebrisLayer() = default;  // GL objects go in Release(), with the context current
  DebrisLayer(const DebrisLayer&) = delete;
  DebrisLayer& operator=(const DebrisLayer&) = delete;

  // Before any frame: the texts to compile (a test may hand in a failing one, or the
  // reference render loop).
  void SetProgramTexts(DebrisProgramTexts texts) { texts_ = std::move(texts); }

  // Readies the layer for a frame whose main pass draws w × h (the render-scaled size), whose
  // output is outW × outH (the host viewport) and whose pieces are of `material`. False, with
  // nothing else changed for the frame, when a size is not positive, the programs failed (now
  // or before: the latch holds until Release) or a target cannot be made.
  bool Prepare(int w, int h, int outW, int outH, const DebrisMaterial& material);
  // The target the main pass draws into after a successful Prepare.
  const RenderTarget* Intermediate() const { return intermediate_.Target(); }

  // Simulates, captures, flips and draws the final picture into the framebuffer bound at the
  // call, at frame.hostViewport, which it leaves set. Only after Prepare succeeded this frame
  // for the same material.
  void Step(const DebrisFrame& frame, const kit::ScreenQuad& quad);

  // GL de-initialisation: programs, state, atlas, culling and the intermediate go; the latch
  // and the prepared size are cleared. The state index, counter and clock keep their values.
  void Release();

  // For tests and tools.
  int CurrentIndex() const { return current_; }
  const RenderTarget& State(int k) const { return state_[current_][k]; }
  const RenderTarget& Atlas() const { return atlas_[current_]; }
  const RenderTarget& Culling() const { return culling_; }
  // Where each piece lands this frame (96 × 8; row 0: projected centre, squared reach, shadow).
  const RenderTarget& Screen() const { return screen_; }
  uint32_t FrameCounter() const { return counter_; }
  float Clock() const { return clock_; }
  Size PreparedSize() const { return prepared_; }
  bool Latched() const { return latch_; }

 private:
  bool BuildPrograms(int shape);
  void ReleasePrograms();
  bool CreateState();
  void ReleaseState();
  bool EnsureCulling(int outW, int outH);
  void SetMaterial(const kit::Shader& program, const DebrisMaterial& m) const;

  DebrisProgramTexts texts_;
  kit::Shader simulation_, atlasProgram_, screenProgram_, cull_, picture_;
  kit::Shader render_[kDebrisShapes];  // built per shape, on first use
  GLuint tilesVao_ = 0;                // the tiles' draw reads no vertex attributes
  bool latch_ = false;

  SharedTargetHandle intermediate_;
  Size prepared_;
  RenderTarget state_[2][4];  // [slot][state texture]
  RenderTarget atlas_[2];
  GLuint stateWriter_[2] = {0, 0};  // per slot: all four state textures as colour attachments
  RenderTarget screen_;             // 96 × 8: where each piece lands and how it looks
  RenderTarget culling_;            // one texel of 96 piece bits per output tile
  int current_ = 0;
  uint32_t counter_ = 0;
  float clock_ = 0.0f;
};

}  // namespace zul
