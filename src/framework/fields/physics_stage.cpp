/*
 * Advances the body physics by one step per frame on the GPU. A copy pass puts this frame's signal
 * next to the previous one, the quiet-block passes mark where that pair is zero, and the physics
 * pass then writes velocity, spring, signal and displacement together. Three ping-pong pairs carry
 * state between frames and move in lockstep, because one index picks the output for all of them.
 * Build and Make have to succeed before Run, and a new field size needs Make again, which also
 * drops the history.
 */
#include "framework/fields/physics_stage.h"

#include "diagnostics/pass_timing.h"
#include "framework/pass.h"
#include "framework/shader_assembly.h"

namespace zul {

bool PhysicsStage::Build(const char* physicsText, const char* signalCopyText) {
  // GLSL wants #version first, so the define goes in on the line after it.
  const std::string physics = WithLineAfterVersion(physicsText, "#define FX_RG_COPIES 1");
  // The result isn't needed here: if these programs fail, Run draws the physics without the skip.
  physicsQuiet_.Start();
  return physics_.Build(kit::kQuadVertexShader, physics) && signalCopy_.BuildPass(signalCopyText);
}

bool PhysicsStage::Exists() const {
  return physField_.Exists() && springVelocityField_.Exists() && signalField_.Exists() &&
         signalCopyTarget_.Exists() && signalPair_.Exists() && copyOut_.Exists() &&
         dispField_.Exists() && physicsOut_[0].Exists() && physicsOut_[1].Exists();
}

bool PhysicsStage::Make(Size field) {
  const auto w = static_cast<uint32_t>(field.width);
  const auto h = static_cast<uint32_t>(field.height);
  const auto remake = [w, h](RenderTarget& t, GLenum format) {
    t.Release();
    return t.Create(w, h, format);
  };
  if (!remake(signalCopyTarget_, GL_RG16F) || !remake(signalPair_, GL_RGBA16F) ||
      !remake(dispField_, GL_RG16F)) {
    return false;
  }
  // A single texture attached to both physicsOut_ entries, so it has to exist before the loop
  // below.
  dispField_.Clear();
  copyOut_.Release();
  if (!copyOut_.Create({&signalCopyTarget_, &signalPair_})) return false;
  for (int k = 0; k < 2; ++k) {
    if (!remake(physField_.member[k], GL_RGBA16F) ||
        !remake(springVelocityField_.member[k], GL_RGBA16F) ||
        !remake(signalField_.member[k], GL_RG16F)) {
      return false;
    }
    physicsOut_[k].Release();
    // Entry k holds member k of every pair, which lets Run choose all outputs with one index. The
    // order is that of the shader's outputs.
    if (!physicsOut_[k].Create({&springVelocityField_.member[k], &physField_.member[k],
                                &signalField_.member[k], &dispField_})) {
      return false;
    }
    physField_.member[k].Clear();
    springVelocityField_.member[k].Clear();
    // The first frame's previous signal: 0, as the spring velocity's ba.
    signalField_.member[k].Clear();
  }
  physWarm_.Reset();
  return true;
}

void PhysicsStage::StepUniforms(const kit::Shader& p, const FrameInfo& f,
                                const Fields& fields) const {
  // Only the height varies between fields; the width is fixed, hence the constant across.
  p.Set("fieldTexel", kFieldTexelX, fields.TexelY());
  p.Set("dt", f.frameStep);
  p.Set("warm", physWarm_.Warm());
  p.Set("inertia", f.controls.inertia);
}

void PhysicsStage::Run(const FrameInfo& f, Fields& fields, const kit::ScreenQuad& quad,
                       FrameReport& report) {
  diag::PassTimingStep(diag::kStepPhysics);
  // With index 0 this picks physicsOut_[1], so the pass draws into member 1 of each pair. Sampling
  // a texture while rendering to it is undefined in GL.
  const MultiTarget& out = physicsOut_[physField_.index ^ 1];  // the pairs share their index
  const GLuint previousPhysics = physField_.Read().texture;
  const GLuint previousSpringVelocity = springVelocityField_.Read().texture;
  const auto setUniforms = [&](const kit::Shader& p) { StepUniforms(p, f, fields); };

  // The copies the window reads: the soft mask and luma now, and beside them a frame ago.
  RunPass(signalCopy_.Get(), copyOut_,
          {{"fieldTex", fields.mask}, {"prevSigTex", signalField_.Read().texture}}, quad,
          [](const kit::Shader&) {});
  const GLuint signalNow = signalCopyTarget_.texture;
  const GLuint signalNowAndBefore = signalPair_.texture;

  // The window reaches 1.5 × 2 + 1 texels and their filter's neighbours: one block either
  // way. The pair copy holds everything it reads: the signal now and a frame ago.
  const QuietInput window{signalNowAndBefore, {1.0f, 1.0f, 1.0f, 1.0f}};
  // One texture holds both signals, so it is passed as both inputs. The window's 4 texels and a
  // filter neighbour make 5, less than a block's 8, hence a reach of 1.
  report.physicsQuietRan =
      physicsQuiet_.Run(window, window, fields.size, QuietReach{1, 1}, kQuietZero, quad);
  // False is no error: the physics pass still runs, with no flag texture and quietOn at 0, and
  // works on every pixel.
  const bool quiet = report.physicsQuietRan;
  RunPass(physics_.Get(), out,
          {{"sigTex", signalNow},
           {"pairTex", signalNowAndBefore},
           {"physTex", previousPhysics},
           {"physVTex", previousSpringVelocity},
           {"quietTex", quiet ? physicsQuiet_.Flags() : 0u}},
          quad, [&](const kit::Shader& p) {
            setUniforms(p);
            p.Set("quietOn", quiet ? 1.0f : 0.0f);
            p.Set("quietScale", physicsQuiet_.BlocksPerU(), physicsQuiet_.BlocksPerV());
          });
  // All three flip or none: a pair left behind would be read and written in the same member on the
  // next step.
  physField_.Flip();
  springVelocityField_.Flip();
  signalField_.Flip();
  physWarm_.Step();
  fields.physics = physField_.Newest().texture;
  // Not a pair, since no pass here reads it back; each Run overwrites it.
  fields.displacement = dispField_.texture;
  SetViewport(f.host);
}

void PhysicsStage::Release() {
  for (Program* p : {&physics_, &signalCopy_}) p->Release();
  for (MultiTarget& t : physicsOut_) t.Release();
  copyOut_.Release();
  for (RenderTarget* t : {&signalCopyTarget_, &signalPair_, &dispField_}) t->Release();
  for (PingPong* p : {&physField_, &springVelocityField_, &signalField_}) p->Release();
  physicsQuiet_.Release();
}

}  // namespace zul
