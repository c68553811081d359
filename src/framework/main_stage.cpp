/*
 * Chooses, builds and draws the program for the effect's main pass. A frame's switches are packed
 * into one integer key, which indexes both the variant programs and the record of which have
 * drawn. Configure has to come first, because the shader texts and the zero mask are made from
 * what it stores. PlanAhead then lists keys, StartNext starts one of them per call, and WarmOne
 * gives a finished variant its first draw. Draw uses the complete program while a variant is still
 * building or has failed, so neither stops the frame.
 */
#include "framework/main_stage.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "framework/effect_fields.h"
#include "framework/frame_math.h"
#include "framework/shader_assembly.h"
#include "framework/texture_units.h"
#include "kit/scoped.h"
#include "zul_glsl.h"

namespace zul {

void MainStage::Configure(const std::string& effectSource, const std::string& header,
                          const EffectFeatures& features, const kit::ParamList& params,
                          const FrameworkParams& handles,
                          const std::vector<std::string>& zeroParams) {
  effectSource_ = effectSource;
  header_ = header;
  features_ = features;
  // Only the address is kept, so the list has to outlive every later read through params_.
  params_ = &params;
  studio3D_ = handles.studio3D;
  inertia_ = handles.inertia;
  renderScale_ = handles.renderScale;
  zeroNames_.clear();
  zeroRefs_.clear();
  for (const std::string& name : zeroParams) {
    // The key has room for two mask bits. A third would be worth 4, a whole step of the inertia
    // path, so path 0 with that bit set would decode as path 1. Names past the limit are simply
    // never folded.
    if (static_cast<int>(zeroNames_.size()) == kMaxZeroParams) break;
    zeroNames_.push_back(name);
    zeroRefs_.push_back(FindParam(params, name.c_str(), 1.0f));  // missing: never folded
  }
}

std::string MainStage::VariantText(int key) const {
  const int zeroMask = ZeroMaskOf(key);
  AssemblySwitches sw = AssemblySwitchesFor(features_);
  sw.pre = false;  // a variant is a main text only
  sw.state = false;
  // Both studio variants contain the 3D step, and studioFlat tells them apart. Key 33 = (2 * 3 +
  // 2) * 4 + 1 sets both, with inertia path 2 and the first zero parameter folded.
  sw.make3D = StudioOf(key) != kStudioOff;
  sw.studioFlat = StudioOf(key) == kStudioFlat;
  sw.inertiaPath = PathOf(key);
  for (size_t i = 0; i < zeroNames_.size(); ++i) {
    if ((zeroMask & (1 << i)) != 0) sw.zeroParams.push_back(zeroNames_[i]);
  }
  return header_ + AssembleEffect(effectSource_, sw).main;
}

// Has to agree with how the variant is drawn: Draw and WarmOne use the same StudioOf test to
// choose between DrawTiles and the quad.
const char* MainStage::VertexText(int key) {
  return StudioOf(key) != kStudioOff ? glsl::main_tiles_vert : kit::kEffectVertexShader;
}

int MainStage::ZeroMask() const {
  int mask = 0;
  for (size_t i = 0; i < zeroRefs_.size(); ++i) {
    // Bit i stands for zeroNames_[i]; with two names and only the second at zero the mask is 2.
    // The test is for exactly 0, so a value of 0.0005 keeps its unfolded variant.
    if (zeroRefs_[i].Read(*params_) == 0.0f) mask |= 1 << i;
  }
  return mask;
}

// Reads the parameters directly, as no frame exists yet when planning. FrameKey makes the same
// choice from a frame's controls, so a threshold changed in one has to change in the other, or the
// plan starts from the wrong variant.
int MainStage::CurrentKey(Size kitViewport, int64_t lowPassAbove) const {
  const int studio =
      features_.studio3D && studio3D_.Read(*params_) > 0.001f ? kStudioTaps : kStudioOff;
  int path = 0;
  if (features_.genericInertia && inertia_.Read(*params_) > 0.0f) {
    const float s = RenderScaleFor(OptionIndex(renderScale_.Read(*params_)), kitViewport.width,
                                   kitViewport.height);
    const Size scaled = RenderScaledSize(kitViewport.width, kitViewport.height, s);
    // Multiplied in 64 bits so that a large output cannot overflow int. A size exactly at the
    // limit stays on path 1.
    path = static_cast<int64_t>(scaled.width) * scaled.height > lowPassAbove ? 2 : 1;
  }
  return Key(studio, path, ZeroMask());
}

void MainStage::PlanAhead(Size kitViewport, int64_t lowPassAbove) {
  ahead_.clear();
  if (!variantsOn_ || effectSource_.empty() || params_ == nullptr) return;
  // The inertia paths the render scales can reach at this size (or none without the lag).
  bool path[3] = {true, false, false};
  // Path 0 stays listed with the lag too, because the inertia control can go to 0.
  if (features_.genericInertia) {
    for (int option = 0; option < 4; ++option) {
      const float s = RenderScaleFor(option, kitViewport.width, kitViewport.height);
      const Size scaled = RenderScaledSize(kitViewport.width, kitViewport.height, s);
      const bool large = static_cast<int64_t>(scaled.width) * scaled.height > lowPassAbove;
      path[large ? 2 : 1] = true;
    }
  }
  const int studios = features_.studio3D ? 3 : 1;  // off, with the taps, without them
  // With studio 3D, one zero parameter and sizes that stay under the limit at each scale, the
  // loops list 3 studios * 2 paths * 2 masks = 12 keys.
  const int masks = 1 << zeroRefs_.size();
  for (int studio = 0; studio < studios; ++studio) {
    for (int p = 0; p < 3; ++p) {
      if (!path[p]) continue;
      for (int mask = 0; mask < masks; ++mask) ahead_.push_back(Key(studio, p, mask));
    }
  }
  // Nearest first: the fewer switches (studio 3D, inertia path, each folded parameter) a variant
  // is away from the settings now, the sooner a control may reach it. (Studio 3D's two variants
  // are one switch away from it off and from each other: a frame with the step on draws both.)
  const int now = CurrentKey(kitViewport, lowPassAbove);
  const auto distance = [now](int key) {
    int d = 0;
    // The XOR leaves a 1 for each mask bit that differs. From key 0, key 21 (taps, path 2, mask 1)
    // is 1 + 1 + 1 = 3 away.
    for (int bit = 0; bit < kMaxZeroParams; ++bit) d += ((key ^ now) >> bit) & 1;
    d += PathOf(key) != PathOf(now) ? 1 : 0;
    d += StudioOf(key) != StudioOf(now) ? 1 : 0;
    return d;
  };
  // Keys were pushed in ascending order, and the stable sort keeps that order among equally
  // distant ones.
  std::stable_sort(ahead_.begin(), ahead_.end(),
                   [&](int a, int b) { return distance(a) < distance(b); });
}

bool MainStage::StartNext() {
  for (int key : ahead_) {
    zul::Program& variant = variants_[key];
    if (!variant.NotBuilt()) continue;
    variant.Start(VertexText(key), VariantText(key));
    return true;
  }
  return false;
}

bool MainStage::AheadDone() const {
  for (int key : ahead_) {
    // Being built is not enough: drawn_ is set only in Variant and WarmOne, so this stays false
    // until one of them has reached each listed variant that did not fail. An empty list counts as
    // done.
    if (!variants_[key].Failed() && !drawn_[key]) return false;
  }
  return true;
}

int MainStage::FrameKey(const FrameInfo& f) const {
  const int studio = features_.studio3D && f.controls.studio3D > 0.001f ? kStudioTaps : kStudioOff;
  int inertiaPath = 0;
  if (features_.genericInertia && f.controls.inertia > 0.0f) {
    // Takes the frame's own flag instead of working it out from the size again, because Bind
    // attaches the low-passed field by that same flag.
    inertiaPath = f.largeOutputInertia ? 2 : 1;
  }
  return Key(studio, inertiaPath, ZeroMask());
}

const kit::Shader* MainStage::Variant(int key, FrameReport& report) {
  zul::Program& variant = variants_[key];
  if (variant.NotBuilt()) {
    // Not built ahead (the frame's first variant, or an output larger than foreseen): built
    // now. A variant that fails stays failed; the complete program draws the same picture.
    variant.Build(VertexText(key), VariantText(key));
    report.mainBuiltNow = true;
  }
  if (!variant.Poll()) return nullptr;  // still being built, or failed
  // Marked before the draw itself; Draw uses what it gets here in the same frame, and WarmOne then
  // passes over it.
  drawn_[key] = true;
  return &variant.Get();
}

void MainStage::Draw(PassScope& pass, const FrameInfo& f, const Fields& fields,
                     const RenderTarget* target, float beatClock, const MemoriesStage& memories,
                     const kit::Shader& complete, const Uniforms& kitUniforms,
                     const Uniforms& effectUniforms, const kit::ScreenQuad& quad,
                     FrameReport& report) {
  const auto prepare = [&](const kit::Shader& program, bool variant) {
    program.Use();
    // Uniform values belong to one program, so each variant needs the kit's set for itself. The
    // effect's own come last and win over a value of the same name set earlier.
    if (variant) kitUniforms(program);
    Bind(pass, program, f, fields, target, beatClock, memories);
    effectUniforms(program);
  };
  const bool variants = variantsOn_ && !effectSource_.empty() && params_ != nullptr;
  const int key = variants ? FrameKey(f) : 0;
  const kit::Shader* main = variants ? Variant(key, report) : nullptr;
  // A null main means variants are off, or this one is still building or has failed. The complete
  // program is then drawn with the quad, even with studio 3D on.
  if (main == nullptr || StudioOf(key) == kStudioOff) {
    prepare(main != nullptr ? *main : complete, main != nullptr);
    quad.Draw();
    return;
  }
  // Studio 3D: the blocks where its taps may read something with them, the quiet ones without.
  const int flatKey = Key(kStudioFlat, PathOf(key), ZeroMaskOf(key));
  // Without the flat variant, main draws all the tiles, so the quiet blocks are still covered.
  const kit::Shader* flat = fields.studioQuiet != 0 ? Variant(flatKey, report) : nullptr;
  prepare(*main, true);
  DrawTiles(pass, *main, fields, flat != nullptr ? kTilesNotQuiet : kTilesAll);
  if (flat != nullptr) {
    prepare(*flat, true);
    DrawTiles(pass, *flat, fields, kTilesQuiet);
  }
  report.studioTilesDrawn = flat != nullptr;
}

void MainStage::DrawTiles(PassScope& pass, const kit::Shader& program, const Fields& fields,
                          Tiles tiles) {
  GLint columns = 1, rows = 1;
  float perU = 1.0f, perV = 1.0f;
  if (fields.studioQuiet != 0) {
    pass.Bind(program, "fxStudioQuiet", kUnitStudioQuiet, fields.studioQuiet);
    perU = fields.studioBlocksPerU;
    perV = fields.studioBlocksPerV;
    // Rounded up so that a partly covered last block still gets its tile: 20 by 11.25 blocks make
    // 20 columns and 12 rows, or 6 * 240 = 1440 vertices.
    columns = static_cast<GLint>(std::ceil(perU));
    rows = static_cast<GLint>(std::ceil(perV));
  } else {
    // With no quiet texture there is nothing to sort tiles by, so a single tile is drawn whichever
    // set was asked for.
    tiles = kTilesAll;
  }
  program.Set("fxStudioTiles", static_cast<float>(tiles));
  glUniform2i(program.Uniform("fxStudioBlocks"), columns, rows);
  program.Set("fxStudioQuietScale", perU, perV);
  // A core profile needs a vertex array bound for a draw even without attributes. It is made on
  // first use and kept until Release.
  if (tilesVao_ == 0) glGenVertexArrays(1, &tilesVao_);
  glBindVertexArray(tilesVao_);
  glDrawArrays(GL_TRIANGLES, 0, 6 * columns * rows);
  glBindVertexArray(0);
}

void MainStage::Bind(PassScope& pass, const kit::Shader& main, const FrameInfo& f,
                     const Fields& fields, const RenderTarget* target, float beatClock,
                     const MemoriesStage& memories) const {
  BindEffectFields(pass, main, f, fields, beatClock);
  // With a null target the program keeps whatever resolution it already has.
  if (target != nullptr) {
    main.Set("resolution", static_cast<float>(target->width), static_cast<float>(target->height));
  }
  if (features_.genericInertia) {
    if (f.largeOutputInertia) pass.Bind(main, "inertiaField", kUnitInertia, fields.inertia);
    pass.Bind(main, "inertiaDisp", kUnitInertiaDisp, fields.displacement);
    // Written in both cases, because a uniform keeps its value between frames and a program could
    // otherwise go on with the last frame's path.
    main.Set("fxInertiaPre", f.largeOutputInertia ? 1.0f : 0.0f);
    const bool still = fields.inertiaStill != 0;
    main.Set("fxInertiaStillOn", still ? 1.0f : 0.0f);
    if (still) {
      pass.Bind(main, "fxInertiaStill", kUnitInertiaStill, fields.inertiaStill);
      main.Set("fxInertiaStillScale", fields.stillBlocksPerU, fields.stillBlocksPerV);
    }
  }
  if (fields.reveal != 0) pass.Bind(main, "revealField", kUnitReveal, fields.reveal);
  memories.BindForMain(pass, main, f.hostTime);
  glActiveTexture(GL_TEXTURE0);
}

bool MainStage::WarmOne(PassScope& pass, const FrameInfo& f, const Fields& fields,
                        const RenderTarget* target, float beatClock, const MemoriesStage& memories,
                        const kit::ScreenQuad& quad) {
  for (int k = 0; k < kVariants; ++k) {
    if (drawn_[k] || !variants_[k].Poll()) continue;
    drawn_[k] = true;
    const kit::Shader& program = variants_[k].Get();
    program.Use();
    Bind(pass, program, f, fields, target, beatClock, memories);
    // Lives until the return, so it covers whichever draw follows; the draw is still issued, which
    // is what lets the driver finish the program.
    const kit::ScopedEmptyScissor nothingWritten;
    if (StudioOf(k) != kStudioOff) {
      DrawTiles(pass, program, fields, kTilesAll);
    } else {
      quad.Draw();
    }
    return true;
  }
  return false;
}

void MainStage::Release() {
  for (zul::Program& v : variants_) v.Release();
  if (tilesVao_ != 0) glDeleteVertexArrays(1, &tilesVao_);
  tilesVao_ = 0;
  // A program built again after this has to draw again before AheadDone counts it.
  std::fill(std::begin(drawn_), std::end(drawn_), false);
}

}  // namespace zul
