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
#include "framework/frame_context.h"
#include "framework/frame_math.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "framework/shared_targets.h"
#include "kit/screen_quad.h"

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
  std::string cullPieces;  // vertex program of the culling pass: a rectangle per piece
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

// What the debris step reads of the frame besides its fields.
struct DebrisControls {
  float dt = 1.0f / 60.0f;  // frame step
  float amount = 0.0f;      // `Debris`
  float inertia = 1.0f;     // `Inertia`
  float collide = 1.0f;     // `Collide`
  float ground = 1.0f;      // `Ground`
  int materialOption = 0;   // `Material` option index
  int preferredMaterial = 0;
  GLint hostViewport[4] = {0, 0, 0, 0};
};

// Rows of the screen target (debris_screen.frag): where each piece lands and how it looks.
constexpr int kDebrisScreenRows = 9;

class DebrisLayer {
 public:
  DebrisLayer() : texts_(DebrisPrograms()) {}
  ~DebrisLayer() = default;  // GL objects go in Release(), with the context current
  DebrisLayer(const DebrisLayer&) = delete;
  DebrisLayer& operator=(const DebrisLayer&) = delete;

  // Before any frame: the texts to compile (a test may hand in a failing one, or the
  // reference render loop).
  void SetProgramTexts(DebrisProgramTexts texts) { texts_ = std::move(texts); }

  // Starts building the next program (of any material) that is not built yet; false when none
  // is left. Called a frame at a time, so that a driver with parallel compiling has every
  // program ready before the Material control reaches it.
  bool StartNext();
  bool AllStarted() const;
  // Once every program of a shape is built: draws the layer's passes for that shape once with
  // this frame's fields, into the framebuffer bound at the call and small targets of the
  // layer's own (made now if needed), under an empty scissor box, so that nothing is written. A
  // driver that finishes a program for the state it draws with (llvmpipe does, taking as long
  // as a frame) does that work now rather than on the frame the Material control reaches it.
  // True when it drew; one shape a call.
  // `picture` is the size the effect's picture will have (the intermediate target's).
  bool WarmNext(const Fields& fields, Size picture, const GLint hostViewport[4],
                const kit::ScreenQuad& quad);
  // Every shape has drawn (or the layer failed).
  bool AheadDone() const;

  // Readies the layer for a frame whose main pass draws w × h (the render-scaled size), whose
  // output is outW × outH (the host viewport) and whose pieces are of `material`. False, with
  // nothing else changed for the frame, when a size is not positive, the programs failed (now
  // or before: the latch holds until Release) or a target cannot be made.
  bool Prepare(int w, int h, int outW, int outH, const DebrisMaterial& material);
  // The target the main pass draws into after a successful Prepare.
  const RenderTarget* Intermediate() const { return intermediate_.Target(); }

  // Simulates, captures, flips and draws the final picture into the framebuffer bound at the
  // call, at controls.hostViewport, which it leaves set. Reads the newest physics, mask and
  // (when it exists) motion field. Only after Prepare succeeded this frame for the same
  // material.
  void Step(const Fields& fields, const DebrisControls& controls, const kit::ScreenQuad& quad);

  // GL de-initialisation: programs, state, atlas, culling and the intermediate go; the latch
  // and the prepared size are cleared. The state index, counter and clock keep their values.
  void Release();
  // Lets go of the shared intermediate without a GL call (released away from the context).
  void ForgetShared() { SharedTargets().Forget(intermediate_); }

  // For tests and tools.
  int CurrentIndex() const { return current_; }
  const RenderTarget& State(int k) const { return state_[current_][k]; }
  const RenderTarget& Atlas() const { return atlas_[current_]; }
  const RenderTarget& Culling() const { return culling_; }
  // Where each piece lands this frame (96 × 9, rows as debris_screen.frag lists them; row 0:
  // the middle of the segment the reach is measured from, squared reach, shadow).
  const RenderTarget& Screen() const { return screen_; }
  uint32_t FrameCounter() const { return counter_; }
  float Clock() const { return clock_; }
  Size PreparedSize() const { return prepared_; }
  // A program failed: no debris until the next GL initialisation.
  bool Latched() const;
  // The last Prepare had to build (or finish building) a program.
  bool BuiltNow() const { return builtNow_; }
  // The tiles are drawn as points where the GL draws points of a tile's size, else as triangle
  // pairs; a test can ask for the triangles.
  bool PointTiles() const { return pointTiles_ && !tileTriangles_; }
  void UseTileTriangles(bool on) { tileTriangles_ = on; }

 private:
  // The layer's programs, one table: the five every shape shares, in the order they are
  // started, then the render program of each shape.
  enum ProgramIndex { kSimulation, kAtlas, kCull, kScreen, kPicture, kRenderFirst };
  static constexpr int kPrograms = kRenderFirst + kDebrisShapes;
  std::string VertexText(int k) const;
  std::string FragmentText(int k) const;
  // The shared programs and the shape's render program are ready.
  bool ProgramsReady(int shape) const;
  bool BuildPrograms(int shape);
  // Programs and the empty vertex array go; with keepFailures, failed programs stay failed.
  void ReleasePrograms(bool keepFailures);
  bool CreateState();
  void ReleaseState();
  bool EnsureCulling(int outW, int outH);
  void SetMaterial(const kit::Shader& program, const DebrisMaterial& m) const;
  // The material's look (screen and render passes) and the tiles (culling and render passes).
  void SetLook(const kit::Shader& program, const DebrisMaterial& m, float aspect,
               const DebrisControls& controls) const;
  static void SetTiles(const kit::Shader& program, const DebrisControls& controls);
  // Simulation, atlas, screen, culling, picture and render passes with `fx` as the effect's
  // picture; `keep` makes the new state current.
  void Passes(const Fields& fields, const DebrisControls& controls, const DebrisMaterial& m,
              GLuint fx, bool keep, const kit::ScreenQuad& quad);
  // The state of slot `next` from the current one (simulation), and the atlas tiles of the
  // pieces born now.
  void Simulate(int next, const Fields& fields, const DebrisControls& controls,
                const DebrisMaterial& m, GLuint fx, float aspect, const kit::ScreenQuad& quad);
  // Where each piece of slot `next` lands (screen pass), and the pieces of each tile (culling).
  void Locate(int next, const DebrisControls& controls, const DebrisMaterial& m, float aspect,
              const kit::ScreenQuad& quad);
  // The effect's picture at the host viewport, under the tiles: copied where it can be, else
  // drawn by the picture pass.
  bool PictureByCopy(const DebrisControls& controls) const;
  void DrawPicture(const DebrisControls& controls, GLuint fx, const kit::ScreenQuad& quad) const;
  // The final picture at the host viewport: the effect's picture, then the pieces over it.
  void Draw(int next, const DebrisControls& controls, const DebrisMaterial& m, GLuint fx,
            float aspect, const kit::ScreenQuad& quad);

  DebrisProgramTexts texts_;
  Program programs_[kPrograms];  // render programs built per shape, ahead or on first use
  bool drawn_[kDebrisShapes] = {};  // the shape's passes have drawn since they were built
  bool builtNow_ = false;
  GLuint emptyVao_ = 0;            // the culling and tiles draws read no vertex attributes
  bool pointTiles_ = false;        // the GL draws points of a tile's size (known with the VAO)
  bool tileTriangles_ = false;

  SharedTargetHandle intermediate_;
  Size prepared_;
  RenderTarget state_[2][4];  // [slot][state texture]
  RenderTarget atlas_[2];
  MultiTarget stateWriter_[2];  // per slot: all four state textures as colour attachments
  RenderTarget screen_;             // 96 × 9: where each piece lands and how it looks
  RenderTarget culling_;            // one texel of 96 piece bits per output tile
  // Stands in for the effect's picture while the programs are drawn ahead and no intermediate
  // target exists yet: a tiny RGBA8 texture of the same kind. llvmpipe builds a program once
  // per kind of texture it samples, and a side's being a power of two is part of the kind.
  RenderTarget standIn_;
  int current_ = 0;
  uint32_t counter_ = 0;
  float clock_ = 0.0f;
};

}  // namespace zul
