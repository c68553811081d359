/*
 * Draws one frame of the plug-in: validates the input texture, reads the controls, runs the
 * network over the chosen region, sends its mask through the matte's passes and draws the result
 * into the host's viewport. The order is fixed, since each stage reads textures the one before it
 * left. Render relies on OnGLInit having built the programs, and Clean releases what the network
 * and the matte hold.
 */
#include "alpha/alpha_effect.h"

#include <algorithm>

#include "framework/frame_math.h"
#include "framework/pass.h"
#include "kit/log.h"
#include "zul_glsl.h"

namespace zul::alpha {

AlphaEffect::AlphaEffect() {
  SetInputCounts(1, 1);
  AddAlphaParams(Params());
  SetFragmentShader(glsl::alpha_output_frag);
}

AlphaEffect::~AlphaEffect() = default;

ff::Result AlphaEffect::OnGLInit() {
  if (!segmenter_.Build(net::ModelId::kGeneral) || !segmenter_.Build(net::ModelId::kLandscape)) {
    kit::Log("Zul Alpha: the network's programs did not build");
    return ff::kFail;
  }
  if (!matte_.Build()) {
    kit::Log("Zul Alpha: the matte's programs did not build");
    return ff::kFail;
  }
  return ff::kSuccess;
}

ff::Result AlphaEffect::Render(const ff::ProcessOpenGL& frame) {
  if (frame.numInputTextures < 1 || frame.inputTextures == nullptr ||
      frame.inputTextures[0] == nullptr) {
    return ff::kFail;
  }
  const ff::TextureRecord input = *frame.inputTextures[0];
  float maxU = 1.0f;
  float maxV = 1.0f;
  if (input.Handle == 0 || !InputMaxUV(input.Width, input.Height, input.HardwareWidth,
                                       input.HardwareHeight, &maxU, &maxV)) {
    return ff::kFail;
  }
  GLint host[4] = {0, 0, 0, 0};
  // Read before the passes run, since it supplies both the output's size and the viewport set
  // again for the final draw.
  glGetIntegerv(GL_VIEWPORT, host);

  const AlphaControls c = ReadAlphaControls(Params());
  const Region& r = c.region;
  // The region is in picture coordinates, and the picture may fill only part of the texture: with
  // maxU 0.75, x1 = 1 becomes 0.75, so the network's region stops at the picture's edge.
  const float regionInTexture[4] = {r.x0 * maxU, r.y0 * maxV, r.x1 * maxU, r.y1 * maxV};
  const net::ModelId model = c.model == 1 ? net::ModelId::kLandscape : net::ModelId::kGeneral;
  if (!segmenter_.Run(model, input.Handle, regionInTexture)) return ff::kFail;

  MatteFrame m;
  m.input = input.Handle;
  m.inputSampler = InputSamplerId();
  m.maxU = maxU;
  m.maxV = maxV;
  m.mask = segmenter_.MaskTexture();
  m.maskWidth = segmenter_.MaskWidth();
  m.maskHeight = segmenter_.MaskHeight();
  // An empty viewport counts as 1 × 1, which keeps later size ratios from dividing by zero.
  m.outputWidth = std::max(1, host[2]);
  m.outputHeight = std::max(1, host[3]);
  m.model = c.model;
  m.controls = c;
  if (!matte_.Run(m, quad_)) return ff::kFail;

  // The output pass into the host's framebuffer and viewport, with the kit's main program (its
  // kit uniforms were sent as the kit's frame began).
  glViewport(host[0], host[1], host[2], host[3]);
  const Ramp ramp = RampFor(c.threshold, c.softness);
  // Without a guide texture refine must be 0, or the shader would be asked to use coefficients
  // from texture 0.
  const float refine = matte_.Guide() != 0 ? c.refine : 0.0f;
  DrawWithInputs(mainShader_,
                 {{"inputTexture", input.Handle, InputSamplerId()},
                  {"maskTexture", matte_.Mask()},
                  {"guideTexture", matte_.Guide()}},
                 quad_, [&](const kit::Shader& out) {
                   out.Set("maxUV", maxU, maxV);
                   glUniform4f(out.Uniform("region"), r.x0, r.y0, r.x1, r.y1);
                   out.Set("rampLow", ramp.low);
                   out.Set("rampHigh", ramp.high);
                   out.Set("refine", refine);
                   out.Set("invertMatte", c.invert ? 1.0f : 0.0f);
                   out.SetInt("outputMode", static_cast<int>(c.output));
                 });
  return ff::kSuccess;
}

void AlphaEffect::Clean() {
  segmenter_.Release();
  matte_.Release();
}

}  // namespace zul::alpha
