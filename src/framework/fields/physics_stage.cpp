#include "framework/fields/physics_stage.h"

#include "diagnostics/pass_timing.h"
#include "framework/pass.h"
#include "framework/shader_assembly.h"

namespace zul {

namespace {

// Within this many texels of the border the pre-pass's window differs from the literal one
// (interpolating differences of clamped samples is not differencing clamped interpolations).
constexpr GLint kFlowBorder = 3;

// Runs `pass` scissored to the frame of kFlowBorder texels around a w × h target.
template <class Pass>
void InBorderStrips(GLint w, GLint h, const Pass& pass) {
  const GLboolean scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
  GLint savedBox[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, savedBox);
  glEnable(GL_SCISSOR_TEST);
  const GLint strips[4][4] = {{0, 0, w, kFlowBorder},
                              {0, h - kFlowBorder, w, kFlowBorder},
                              {0, kFlowBorder, kFlowBorder, h - 2 * kFlowBorder},
                              {w - kFlowBorder, kFlowBorder, kFlowBorder, h - 2 * kFlowBorder}};
  for (const auto& r : strips) {
    glScissor(r[0], r[1], r[2], r[3]);
    pass();
  }
  glScissor(savedBox[0], savedBox[1], savedBox[2], savedBox[3]);
  if (scissorWasOn != GL_TRUE) glDisable(GL_SCISSOR_TEST);
}

}  // namespace

bool PhysicsStage::Build(const char* physicsText, const char* signalCopyText,
                         const char* flowText) {
  physicsText_ = WithLineAfterVersion(physicsText, "#define FX_RG_COPIES 1");
  flowText_ = flowText;
  physicsQuiet_.Start();
  bool ok =
      physics_.Build(kit::kQuadVertexShader, physicsText_) && signalCopy_.BuildPass(signalCopyText);
  if (ok && prePass_) ok = PrePassReady();
  return ok;
}

bool PhysicsStage::PrePassReady() {
  if (flowText_ == nullptr || physicsText_.empty()) return false;
  return flow_.BuildPass(flowText_) &&
         (physicsInner_.Ready() ||
          physicsInner_.Build(kit::kQuadVertexShader,
                              WithLineAfterVersion(physicsText_, "#define FX_FLOW_PREPASS 1")));
}

bool PhysicsStage::Exists() const {
  return physField_.Exists() && physVField_.Exists() && signalField_.Exists() &&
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
  dispField_.Clear();
  copyOut_.Release();
  if (!copyOut_.Create({&signalCopyTarget_, &signalPair_})) return false;
  for (int k = 0; k < 2; ++k) {
    if (!remake(physField_.member[k], GL_RGBA16F) || !remake(physVField_.member[k], GL_RGBA16F) ||
        !remake(signalField_.member[k], GL_RG16F)) {
      return false;
    }
    physicsOut_[k].Release();
    if (!physicsOut_[k].Create({&physVField_.member[k], &physField_.member[k],
                                &signalField_.member[k], &dispField_})) {
      return false;
    }
    physField_.member[k].Clear();
    physVField_.member[k].Clear();
    signalField_.member[k].Clear();  // the first frame's previous signal: 0, as physVField_'s ba
  }
  physWarm_.Reset();
  return true;
}

void PhysicsStage::StepUniforms(const kit::Shader& p, const FrameInfo& f,
                                const Fields& fields) const {
  p.Set("fieldTexel", kFieldTexelX, fields.TexelY());
  p.Set("dt", f.frameStep);
  p.Set("warm", physWarm_.Warm());
  p.Set("inertia", f.controls.inertia);
}

void PhysicsStage::Run(const FrameInfo& f, Fields& fields, const kit::ScreenQuad& quad,
                       FrameReport& report) {
  diag::PassTimingStep(diag::kStepPhysics);
  const MultiTarget& out = physicsOut_[physField_.index ^ 1];  // the pairs share their index
  const GLuint phys = physField_.Read().texture;
  const GLuint physV = physVField_.Read().texture;

  // The copies the window reads: the soft mask and luma now, and beside them a frame ago.
  RunPass(signalCopy_.Get(), copyOut_,
          {{"fieldTex", TextureOf(fields.mask)}, {"prevSigTex", signalField_.Read().texture}}, quad,
          [](const kit::Shader&) {});
  const GLuint sig = signalCopyTarget_.texture;
  const GLuint pair = signalPair_.texture;

  if (prePass_ && !flowField_.Is(out.width, out.height)) {
    flowField_.Release();
    flowField_.Create(out.width, out.height, GL_RGBA32F);  // without it: the literal window
  }
  // The window reaches 1.5 × 2 + 1 texels and their filter's neighbours (through the pre-pass,
  // one texel more): one block either way. The pair copy holds everything it reads: the signal
  // now and a frame ago.
  const QuietInput window{pair, {1.0f, 1.0f, 1.0f, 1.0f}};
  report.physicsQuietRan =
      physicsQuiet_.Run(window, window, fields.size, QuietReach{1, 1}, kQuietZero, quad);
  const bool quiet = report.physicsQuietRan;
  const auto setUniforms = [&](const kit::Shader& p) {
    StepUniforms(p, f, fields);
    p.Set("quietOn", quiet ? 1.0f : 0.0f);
    p.Set("quietScale", physicsQuiet_.BlocksPerU(), physicsQuiet_.BlocksPerV());
  };
  const GLuint quietFlags = quiet ? physicsQuiet_.Flags() : 0u;
  // The literal window, over the whole field or (scissored) the pre-pass's border.
  const auto literal = [&] {
    RunPass(physics_.Get(), out,
            {{"sigTex", sig},
             {"pairTex", pair},
             {"physTex", phys},
             {"physVTex", physV},
             {"quietTex", quietFlags}},
            quad, setUniforms);
  };
  const auto w = static_cast<GLint>(out.width);
  const auto h = static_cast<GLint>(out.height);
  if (prePass_ && flowField_.Exists() && w > 2 * kFlowBorder && h > 2 * kFlowBorder &&
      PrePassReady()) {
    RunPass(flow_.Get(), flowField_, {{"fieldTex", TextureOf(fields.mask)}, {"physVTex", physV}},
            quad, [&](const kit::Shader& p) {
              p.Set("fieldTexel", kFieldTexelX, fields.TexelY());
              p.Set("dt", f.frameStep);
            });
    RunPass(physicsInner_.Get(), out,
            {{"sigTex", sig},
             {"pairTex", pair},
             {"physTex", phys},
             {"physVTex", physV},
             {"quietTex", quietFlags},
             {"flowTex", flowField_.texture}},
            quad, setUniforms);
    InBorderStrips(w, h, literal);
    report.physicsPrePassRan = true;
  } else {
    literal();
  }
  physField_.Flip();
  physVField_.Flip();
  signalField_.Flip();
  physWarm_.Step();
  fields.physics = &physField_.Newest();
  fields.displacement = &dispField_;
  SetViewport(f.host);
}

void PhysicsStage::Release() {
  for (Program* p : {&physics_, &signalCopy_, &flow_, &physicsInner_}) p->Release();
  for (MultiTarget& t : physicsOut_) t.Release();
  copyOut_.Release();
  for (RenderTarget* t : {&signalCopyTarget_, &signalPair_, &dispField_, &flowField_}) t->Release();
  for (PingPong* p : {&physField_, &physVField_, &signalField_}) p->Release();
  physicsQuiet_.Release();
}

}  // namespace zul
