/*
 * Keeps the debris pieces alive on the GPU from frame to frame and composes the frame's final
 * output from them. Prepare makes every GL object the passes need, then Step runs Passes, which
 * chains Simulate, Locate and Draw. State and atlas exist twice: the simulation reads slot
 * current_ and writes the other one, and the later passes read the slot just written. WarmNext
 * sends the same passes through with nothing written and no flip, so live pieces are untouched.
 * One program table serves all of this, and a failed entry in it keeps the layer off until
 * Release.
 */
#include "framework/debris/debris_layer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "framework/pass.h"
#include "framework/shader_assembly.h"
#include "kit/scoped.h"
#include "platform/context.h"
#include "zul_glsl.h"

namespace zul {

namespace {

constexpr uint32_t kAtlasWidth = 384;
constexpr uint32_t kAtlasHeight = 256;

// Gives the index into the per-shape render programs and drawn_, so it has to stay within 0..8: a
// material with shape 12 gets variant 8, one with -1 gets 0.
int ShapeVariant(const DebrisMaterial& m) { return std::clamp(m.mShape, 0, kDebrisShapes - 1); }

}  // namespace

// GLSL wants #version ahead of everything else, so the define goes in on the line after it. Shape
// 3 adds "#define DEBRIS_SHAPE 3".
std::string DebrisRenderText(const std::string& render, int shape) {
  return WithLineAfterVersion(render, "#define DEBRIS_SHAPE " + std::to_string(shape));
}

// Joins shared chunks into complete programs. The order of the chunks matters, because GLSL needs
// a function or constant declared before the text that uses it.
DebrisProgramTexts DebrisPrograms(bool referenceLoop) {
  const std::string version = "#version 410 core\n";
  const std::string common = glsl::debris_common_glsl;
  const std::string reach = glsl::debris_reach_glsl;
  const std::string look = glsl::debris_look_glsl;
  DebrisProgramTexts t;
  t.simulation = version + common + glsl::debris_sim_frag;
  // The define stands between the version line and the chunks, where preprocessor tests in the
  // text after it can see it.
  t.render = version + (referenceLoop ? "#define DEBRIS_ALL_PIECES\n" : "") + common + reach +
             look + glsl::debris_render_frag;
  t.atlas = version + glsl::debris_atlas_frag;
  t.cull = version + common + glsl::debris_cull_glsl + glsl::debris_cull_frag;
  t.cullPieces = version + glsl::debris_cull_glsl + glsl::debris_cull_vert;
  t.screen = version + common + reach + look + glsl::debris_screen_frag;
  t.picture = version + glsl::debris_picture_frag;
  t.tiles = glsl::debris_tiles_vert;
  t.referenceLoop = referenceLoop;
  return t;
}

// Three cases: the culling pass has its own vertex program, the render programs take the tile one,
// and the rest draw a full quad. Under the reference loop the render programs fall back to the
// quad too, matching the quad.Draw() in Draw.
std::string DebrisLayer::VertexText(int k) const {
  if (k == kCull) return texts_.cullPieces;
  const bool tiles = k >= kRenderFirst && !texts_.referenceLoop;
  return tiles ? texts_.tiles : std::string(kit::kQuadVertexShader);
}

std::string DebrisLayer::FragmentText(int k) const {
  // The shared programs' texts, in the table's order.
  static constexpr std::string DebrisProgramTexts::*kShared[kRenderFirst] = {
      &DebrisProgramTexts::simulation, &DebrisProgramTexts::atlas, &DebrisProgramTexts::cull,
      &DebrisProgramTexts::screen, &DebrisProgramTexts::picture};
  // Has to come before the table lookup, since kShared holds only the shared programs. With
  // kRenderFirst at 5, k = 7 is the render program of shape 2.
  if (k >= kRenderFirst) return DebrisRenderText(texts_.render, k - kRenderFirst);
  return texts_.*kShared[k];
}

// Walks the table from the front, so the shared programs start before any render program, and the
// shapes follow from 0 upwards. One call starts at most one program.
bool DebrisLayer::StartNext() {
  for (int k = 0; k < kPrograms; ++k) {
    if (programs_[k].NotBuilt()) {
      programs_[k].Start(VertexText(k), FragmentText(k));
      return true;
    }
  }
  return false;
}

bool DebrisLayer::AllStarted() const {
  return std::none_of(std::begin(programs_), std::end(programs_),
                      [](const Program& p) { return p.NotBuilt(); });
}

// The shape indexes the table directly, so callers pass one that is already within 0..8.
bool DebrisLayer::ProgramsReady(int shape) const {
  for (int k = 0; k < kRenderFirst; ++k) {
    if (!programs_[k].Ready()) return false;
  }
  return programs_[kRenderFirst + shape].Ready();
}

// Builds just what one shape needs, the shared programs and its own render program, and stops at
// the first failure. The empty vertex array is made here as well, once all of them are ready.
bool DebrisLayer::BuildPrograms(int shape) {
  bool ok = true;
  // The int{} casts give the list a single element type; mixing enumerators with the int sum would
  // not deduce.
  for (int k : {int{kSimulation}, kRenderFirst + shape, int{kAtlas}, int{kCull}, int{kScreen},
                int{kPicture}}) {
    Program& p = programs_[k];
    ok = p.Ready() || p.Build(VertexText(k), FragmentText(k));
    if (!ok) break;
  }
  // A core profile context refuses to draw without a vertex array bound, even when the shader
  // reads no attributes.
  if (ok && emptyVao_ == 0) {
    glGenVertexArrays(1, &emptyVao_);
    ok = emptyVao_ != 0;
    // The largest point this GL draws (core GL promises only one pixel).
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    // With 16-pixel tiles, a GL whose largest point is 64 draws tiles as points, while one that
    // stops at 1 gets triangles.
    pointTiles_ = range[1] >= static_cast<GLfloat>(kDebrisTile);
  }
  // Nothing is kept after a failure; a program that failed stays failed until Release, and
  // with it the layer.
  if (!ok) ReleasePrograms(true);
  return ok;
}

// The latch is read from the programs themselves, so it lasts exactly as long as ReleasePrograms
// leaves a failed one in the table.
bool DebrisLayer::Latched() const {
  return std::any_of(std::begin(programs_), std::end(programs_),
                     [](const Program& p) { return p.Failed(); });
}

void DebrisLayer::ReleasePrograms(bool keepFailures) {
  for (Program& p : programs_) {
    if (!(keepFailures && p.Failed())) p.Release();
  }
  if (emptyVao_ != 0) glDeleteVertexArrays(1, &emptyVao_);
  emptyVao_ = 0;
  // Measured again together with the next vertex array, so it must not outlive this one.
  pointTiles_ = false;
}

// May return false halfway with some targets made. Both callers answer that with ReleaseState,
// which is why the existence of state_[0][0] can later stand for the whole set.
bool DebrisLayer::CreateState() {
  for (int slot = 0; slot < 2; ++slot) {
    for (RenderTarget& t : state_[slot]) {
      if (!t.Create(kDebrisPieces, 1, GL_RGBA32F)) return false;
    }
    if (!atlas_[slot].Create(kAtlasWidth, kAtlasHeight, GL_RGBA8)) return false;
  }
  if (!screen_.Create(kDebrisPieces, kDebrisScreenRows, GL_RGBA32F)) return false;
  // The simulation writes a piece's four state texels in one draw.
  for (int slot = 0; slot < 2; ++slot) {
    const RenderTarget* s = state_[slot];
    // Attaches the four textures created above, so it has to come after them.
    if (!stateWriter_[slot].Create({&s[0], &s[1], &s[2], &s[3]})) return false;
  }
  // All pieces start dead, every tile empty.
  for (int k = 0; k < 4; ++k) {
    // Both slots are cleared because current_ survives Release: after a new initialisation the
    // first simulation may read either one, and new textures hold undefined contents.
    state_[0][k].Clear();
    state_[1][k].Clear();
  }
  atlas_[0].Clear();
  atlas_[1].Clear();
  return true;
}

void DebrisLayer::ReleaseState() {
  for (int slot = 0; slot < 2; ++slot) {
    for (RenderTarget& t : state_[slot]) t.Release();
    atlas_[slot].Release();
    stateWriter_[slot].Release();
  }
  screen_.Release();
}

// Rounds up so that a partly covered tile at the edge still gets a texel: 1920 × 1080 gives 120 ×
// 68 tiles, the last row only half used. The grid is remade only when these counts change.
bool DebrisLayer::EnsureCulling(int outW, int outH) {
  const auto tilesX = static_cast<uint32_t>((outW + kDebrisTile - 1) / kDebrisTile);
  const auto tilesY = static_cast<uint32_t>((outH + kDebrisTile - 1) / kDebrisTile);
  if (culling_.Is(tilesX, tilesY)) return true;
  culling_.Release();
  // Four 32-bit channels hold 128 bits, enough for the 96 pieces. The format must not be floating
  // point, as GL logic operations have no effect on such targets and Locate relies on one.
  return culling_.Create(tilesX, tilesY, GL_RGBA32UI);
}

// The order counts: sizes and the latch are checked first, so a failed program is not compiled
// again each frame, and prepared_ changes only once everything else has succeeded.
bool DebrisLayer::Prepare(int w, int h, int outW, int outH, const DebrisMaterial& material) {
  builtNow_ = false;
  if (w <= 0 || h <= 0 || outW <= 0 || outH <= 0) return false;
  const int shape = ShapeVariant(material);
  if (Latched()) return false;
  // Programs started ahead can all be ready while the vertex array does not exist yet, so that is
  // tested separately.
  if (!ProgramsReady(shape) || emptyVao_ == 0) {
    builtNow_ = true;
    if (!BuildPrograms(shape)) return false;
  }
  if (!SharedTargets().Acquire(intermediate_, platform::CurrentContext(),
                               static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {
    return false;
  }
  if (!state_[0][0].Exists()) {
    if (!CreateState()) {
      ReleaseState();  // a partial set is not kept: the next frame starts it again
      return false;
    }
  }
  if (!EnsureCulling(outW, outH)) return false;
  prepared_ = Size{w, h};  // pieces keep going across size changes
  return true;
}

void DebrisLayer::SetMaterial(const kit::Shader& p, const DebrisMaterial& m) const {
  p.Set("mG", m.mG);
  p.Set("mTau", m.mTau);
  p.Set("mInherit", m.mInherit);
  p.Set("mPop", m.mPop);
  p.Set("mSpin", m.mSpin);
  p.Set("mFlutA", m.mFlutA);
  p.Set("mFlutW", m.mFlutW);
  p.Set("mStretch", m.mStretch);
  p.Set("mExpand", m.mExpand);
  p.Set("mTwinkle", m.mTwinkle);
  p.Set("mAdditive", m.mAdditive);
  p.Set("mLife", m.mLife);
  p.Set("mSizeMin", m.mSizeMin);
  p.Set("mSizeMax", m.mSizeMax);
  p.Set("mSpawn", m.mSpawn);
  p.Set("mDrip", m.mDrip);
  p.Set("mQuant", m.mQuant);
  p.Set("mTurb", m.mTurb);
  // The material's own value, not the clamped variant that picks the program.
  p.SetInt("mShape", m.mShape);
  p.Set("mSizeBy", m.mSizeBy);
  p.Set("mRest", m.mRest);
  p.Set("mFric", m.mFric);
  p.Set("mCollide", m.mCollide);
}

void DebrisLayer::Step(const Fields& fields, const DebrisControls& controls,
                       const kit::ScreenQuad& quad) {
  const DebrisMaterial& m =
      kDebrisMaterials[DebrisMaterialIndex(controls.materialOption, controls.preferredMaterial)];
  const RenderTarget* picture = Intermediate();
  // Without these objects nothing is drawn and the counter and clock stand still. The render
  // program checked is the one for this material, which is why Prepare must have seen the same
  // one.
  if (picture == nullptr || !state_[0][0].Exists() || !culling_.Exists() ||
      !programs_[kRenderFirst + ShapeVariant(m)].Ready()) {
    return;
  }
  ++counter_;
  // Wrapping keeps the stored clock below 4096, where neighbouring floats are at most 1/4096
  // apart, so small steps are not lost: 4095.99 plus 0.02 becomes 0.01.
  clock_ = std::fmod(clock_ + controls.dt, 4096.0f);
  Passes(fields, controls, m, picture->texture, true, quad);
  // Spares WarmNext this shape, as its passes have now run for real.
  drawn_[ShapeVariant(m)] = true;
}

// Takes the lowest shape that has not drawn yet. Returning false can mean that all are done, that
// the layer failed or that programs are still building; AheadDone tells the first two from the
// last.
bool DebrisLayer::WarmNext(const Fields& fields, Size picture, const GLint hostViewport[4],
                           const kit::ScreenQuad& quad) {
  int shape = 0;
  while (shape < kDebrisShapes && drawn_[shape]) ++shape;
  if (shape == kDebrisShapes || Latched()) return false;
  for (int k : {int{kSimulation}, int{kAtlas}, int{kCull}, int{kScreen}, int{kPicture},
                kRenderFirst + shape}) {
    if (!programs_[k].Poll()) return false;  // not started or still being built: nothing to draw
  }
  // The programs are built by now, so this call mostly serves to create the vertex array, which
  // the culling and tile draws need.
  if (hostViewport[2] <= 0 || hostViewport[3] <= 0 || !BuildPrograms(shape)) return false;
  // The small targets the passes draw into; the pieces in them stay dead.
  if (!state_[0][0].Exists() && !CreateState()) {
    ReleaseState();
    return false;
  }
  if (!EnsureCulling(hostViewport[2], hostViewport[3])) return false;
  // The intermediate target, or a tiny texture of its kind: a side that is a power of two
  // where the picture's is, not where it is not.
  const RenderTarget* intermediate = Intermediate();
  if (intermediate == nullptr || !intermediate->Is(static_cast<uint32_t>(picture.width),
                                                   static_cast<uint32_t>(picture.height))) {
    // n & (n - 1) is zero just for powers of two: 1024 gives side 2, 1920 gives side 3.
    const auto side = [](int n) { return n > 0 && (n & (n - 1)) == 0 ? 2u : 3u; };
    const uint32_t w = side(picture.width), h = side(picture.height);
    if (!standIn_.Is(w, h) && !standIn_.Create(w, h, GL_RGBA8)) return false;
    intermediate = &standIn_;
  }
  const GLuint fx = intermediate->texture;
  DebrisMaterial m = kDebrisMaterials[0];
  m.mShape = shape;
  DebrisControls controls;
  std::copy(hostViewport, hostViewport + 4, controls.hostViewport);
  {
    const kit::ScopedEmptyScissor nothingWritten;
    // With keep false current_ stays put, and as the clock and counter are not advanced here, the
    // next Step continues as if this draw had not happened.
    Passes(fields, controls, m, fx, false, quad);
  }
  drawn_[shape] = true;
  return true;
}

bool DebrisLayer::AheadDone() const {
  // A failed layer counts as done, because WarmNext would refuse it on every call and a caller
  // waiting for the shapes would never finish.
  if (Latched()) return true;
  for (bool drawn : drawn_) {
    if (!drawn) return false;
  }
  return true;
}

void DebrisLayer::Passes(const Fields& fields, const DebrisControls& controls,
                         const DebrisMaterial& m, GLuint fx, bool keep,
                         const kit::ScreenQuad& quad) {
  // WarmNext can get here before any Prepare has set a size; the fixed ratio, about 16:9, avoids a
  // division by zero.
  const float aspect = prepared_.height < 1 ? 1.7778f
                                            : static_cast<float>(prepared_.width) /
                                                  static_cast<float>(prepared_.height);
  const int next = current_ ^ 1;
  Simulate(next, fields, controls, m, fx, aspect, quad);
  // Flips only after Simulate, which reads current_ as its source. Locate and Draw are handed next
  // explicitly, so they see the new state whether or not it is kept.
  if (keep) current_ = next;
  Locate(next, controls, m, aspect, quad);
  Draw(next, controls, m, fx, aspect, quad);
}

void DebrisLayer::SetLook(const kit::Shader& p, const DebrisMaterial& m, float aspect,
                          const DebrisControls& controls) const {
  SetMaterial(p, m);
  p.Set("aspect", aspect);
  p.Set("lastDt", controls.dt);
  p.Set("ptime", clock_);
}

void DebrisLayer::SetTiles(const kit::Shader& p, const DebrisControls& controls) {
  p.Set("outSize", static_cast<float>(controls.hostViewport[2]),
        static_cast<float>(controls.hostViewport[3]));
  p.Set("tileSize", static_cast<float>(kDebrisTile));
}

void DebrisLayer::Simulate(int next, const Fields& fields, const DebrisControls& controls,
                           const DebrisMaterial& m, GLuint fx, float aspect,
                           const kit::ScreenQuad& quad) {
  const RenderTarget(&now)[4] = state_[current_];
  const RenderTarget(&fresh)[4] = state_[next];
  // Without a motion field the mask is bound in its place, so the sampler still has a valid
  // texture, and the useMotion uniform tells the shader which case it has.
  const bool useMotion = fields.motion != 0;
  // Born, living and colliding pieces: the four state textures of slot `next` in one draw.
  RunPass(programs_[kSimulation].Get(), stateWriter_[next],
          {{"fxTex", fx},
           {"s0Tex", now[0].texture},
           {"s1Tex", now[1].texture},
           {"s2Tex", now[2].texture},
           {"physTex", fields.physics},
           {"fieldTex", fields.mask},
           {"motionTex", useMotion ? fields.motion : fields.mask},
           {"s3Tex", now[3].texture}},
          quad, [&](const kit::Shader& p) {
            SetMaterial(p, m);
            // Replaces the value SetMaterial has just set, so it must come after it: a control of
            // 0.5 on a material of 0.8 gives 0.4.
            p.Set("mCollide", controls.collide * m.mCollide);
            p.Set("mFloor", controls.ground);
            p.Set("useMotion", useMotion ? 1.0f : 0.0f);
            p.Set("dt", controls.dt);
            p.Set("amount", controls.amount);
            p.Set("inertia", controls.inertia);
            p.Set("seed", DebrisSeed(counter_));
            p.Set("aspect", aspect);
          });
  // The picture under each piece born this frame, captured into its atlas tile.
  RunPass(programs_[kAtlas].Get(), atlas_[next],
          {{"fxTex", fx},
           {"prevAtlas", atlas_[current_].texture},
           {"s0Tex", fresh[0].texture},
           {"s2Tex", fresh[2].texture}},
          quad, [&](const kit::Shader& p) { p.Set("aspect", aspect); });
}

void DebrisLayer::Locate(int next, const DebrisControls& controls, const DebrisMaterial& m,
                         float aspect, const kit::ScreenQuad& quad) {
  const RenderTarget(&fresh)[4] = state_[next];
  // Where each piece lands and how it looks, once per piece.
  RunPass(programs_[kScreen].Get(), screen_,
          {{"s0Tex", fresh[0].texture},
           {"s1Tex", fresh[1].texture},
           {"s2Tex", fresh[2].texture},
           {"s3Tex", fresh[3].texture},
           {"atlasTex", atlas_[next].texture}},
          quad, [&](const kit::Shader& p) { SetLook(p, m, aspect, controls); });
  // The pieces each output tile may show: every tile cleared, then each piece drawn over the
  // tiles it may meet, its bit ORed into those it does.
  const kit::ScopedFramebuffer bind(culling_.fbo);
  // One pixel per tile. Draw sets the host viewport again afterwards.
  glViewport(0, 0, static_cast<GLsizei>(culling_.width), static_cast<GLsizei>(culling_.height));
  const GLuint none[4] = {0, 0, 0, 0};
  // An integer target needs this typed clear; glClear with its float colour leaves undefined
  // values in it.
  glClearBufferuiv(GL_COLOR, 0, none);
  const GLboolean logic = glIsEnabled(GL_COLOR_LOGIC_OP);
  GLint op = GL_COPY;
  glGetIntegerv(GL_LOGIC_OP_MODE, &op);
  glEnable(GL_COLOR_LOGIC_OP);
  // Lets pieces that share a tile add up: 001 from one and 100 from another leave 101, where a
  // plain write would keep only the last piece drawn.
  glLogicOp(GL_OR);
  DrawWithInputsBy(
      programs_[kCull].Get(), {{"screenTex", screen_.texture}},
      [&] {
        glBindVertexArray(emptyVao_);
        // Two triangles per piece, 576 vertices in all, with no vertex buffer behind them.
        glDrawArrays(GL_TRIANGLES, 0, 6 * kDebrisPieces);
        glBindVertexArray(0);
      },
      [&](const kit::Shader& p) {
        p.Set("aspect", aspect);
        SetTiles(p, controls);
      });
  // The logic operation is the host's state too, so both its mode and its switch go back to what
  // they were. Left on, it would also corrupt the colours Draw writes next.
  glLogicOp(static_cast<GLenum>(op));
  if (logic == GL_FALSE) glDisable(GL_COLOR_LOGIC_OP);
}

// At half render scale, 960 × 540 for a 1920 × 1080 viewport, the sizes differ and the picture
// pass has to do the scaling.
bool DebrisLayer::PictureByCopy(const DebrisControls& controls) const {
  // A copy of the picture is the picture pass's result where the picture has the viewport's
  // size (no scaling), the framebuffer holds one sample per pixel (not every GL allows a copy
  // into a multisampled one) and writes are not converted to sRGB (which a copy may skip). The
  // main pass's output is already premultiplied with each colour at most its alpha, so the
  // pass's clamp changes nothing there.
  if (prepared_.width != controls.hostViewport[2] ||
      prepared_.height != controls.hostViewport[3]) {
    return false;
  }
  // Describes the draw framebuffer bound at this moment, so the host's must be bound when this
  // runs.
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  return samples == 0 && glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_FALSE;
}

void DebrisLayer::DrawPicture(const DebrisControls& controls, GLuint fx,
                              const kit::ScreenQuad& quad) const {
  const RenderTarget* picture = Intermediate();
  if (picture != nullptr && picture->texture == fx && PictureByCopy(controls)) {
    // A copy runs as a plain memory copy on software rasterisers, where the pass is a draw.
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, picture->fbo);
    const GLint* v = controls.hostViewport;
    // A blit takes corners rather than sizes and ignores the viewport, so the origin is added by
    // hand: {100, 50, 800, 600} lands on (100, 50) to (900, 650). It does obey the scissor box,
    // which keeps WarmNext from writing here.
    glBlitFramebuffer(0, 0, v[2], v[3], v[0], v[1], v[0] + v[2], v[1] + v[3],
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return;
  }
  DrawWithInputs(programs_[kPicture].Get(), {{"fxTex", fx}}, quad, [](const kit::Shader&) {});
}

void DebrisLayer::Draw(int next, const DebrisControls& controls, const DebrisMaterial& m, GLuint fx,
                       float aspect, const kit::ScreenQuad& quad) {
  const RenderTarget(&fresh)[4] = state_[next];
  // Locate left the viewport at the size of the tile grid.
  SetViewport(controls.hostViewport);
  const kit::Shader& render = programs_[kRenderFirst + ShapeVariant(m)].Get();
  // Tiled: the picture everywhere, then the tiles where a piece may show drawn over it. The
  // reference loop draws every pixel itself.
  const bool tiled = !texts_.referenceLoop;
  if (tiled) DrawPicture(controls, fx, quad);
  // One instance of work per tile, 120 × 68 = 8160 for a 1920 × 1080 viewport: that many vertices
  // as points, six times as many as triangles.
  const auto tiles = static_cast<GLsizei>(culling_.width * culling_.height);
  const bool points = pointTiles_ && !tileTriangles_;
  DrawWithInputsBy(render,
                   {{"fxTex", fx},
                    {"atlasTex", atlas_[next].texture},
                    {"s0Tex", fresh[0].texture},
                    {"s1Tex", fresh[1].texture},
                    {"s2Tex", fresh[2].texture},
                    {"s3Tex", fresh[3].texture},
                    {"screenTex", screen_.texture},
                    {"cullTex", culling_.texture}},
                   [&] {
                     if (!tiled) {
                       quad.Draw();
                       return;
                     }
                     glBindVertexArray(emptyVao_);
                     if (points) {
                       const GLboolean sized = glIsEnabled(GL_PROGRAM_POINT_SIZE);
                       // GL ignores a point size written by the vertex shader unless this is on.
                       // The host's setting is put back after the draw.
                       glEnable(GL_PROGRAM_POINT_SIZE);
                       glDrawArrays(GL_POINTS, 0, tiles);
                       if (sized == GL_FALSE) glDisable(GL_PROGRAM_POINT_SIZE);
                     } else {
                       glDrawArrays(GL_TRIANGLES, 0, 6 * tiles);
                     }
                     glBindVertexArray(0);
                   },
                   [&](const kit::Shader& p) {
                     SetLook(p, m, aspect, controls);
                     SetTiles(p, controls);
                     p.SetInt("tilePoints", points ? 1 : 0);
                     // Window coordinates count from the framebuffer's corner, not the viewport's,
                     // so the shader is given the offset between them.
                     p.Set("outOrigin", static_cast<float>(controls.hostViewport[0]),
                           static_cast<float>(controls.hostViewport[1]));
                   });
}

void DebrisLayer::Release() {
  // Failed programs go as well, which lifts the latch and lets the next Prepare try again.
  ReleasePrograms(false);
  // Programs built later have not drawn yet, so WarmNext has to go through every shape again.
  std::fill(std::begin(drawn_), std::end(drawn_), false);
  SharedTargets().Release(intermediate_, platform::CurrentContext());
  ReleaseState();
  culling_.Release();
  standIn_.Release();
  prepared_ = Size{};
}

}  // namespace zul
