// A stand-in for the network, so that the plug-in around it builds and runs before the network
// does: one pass that puts the input's alpha, resized bilinearly over the region, into a
// 256 × 256 RGBA16F mask (red). Both models give the same mask. Delete this file when
// segmenter.cpp is there.
#include <array>

#include "framework/pass.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/log.h"
#include "kit/screen_quad.h"
#include "net/segmenter.h"

namespace zul::net {

namespace {

constexpr int kMaskSize = 256;

const char* const kPlaceholderFrag =
    "#version 410 core\n"
    "in vec2 uv;\n"
    "out vec4 fragColor;\n"
    "uniform sampler2D inputTexture;\n"
    "uniform vec4 region;\n"
    "void main() {\n"
    "  float a = texture(inputTexture, mix(region.xy, region.zw, uv)).a;\n"
    "  fragColor = vec4(a, 0.0, 0.0, 1.0);\n"
    "}\n";

}  // namespace

struct Segmenter::State {
  Program program;
  RenderTarget mask;
  kit::ScreenQuad quad;
};

Segmenter::Segmenter() : state_(std::make_unique<State>()) {}
Segmenter::~Segmenter() = default;

bool Segmenter::Build(ModelId) {
  State& s = *state_;
  if (!s.program.BuildPass(kPlaceholderFrag)) return false;
  if (!s.quad.Exists() && !s.quad.Initialise()) return false;
  if (!s.mask.Exists() && !s.mask.Create(kMaskSize, kMaskSize, GL_RGBA16F)) return false;
  return true;
}

bool Segmenter::Run(ModelId model, GLuint input, const float region[4]) {
  if (!Build(model) || input == 0 || region == nullptr) return false;
  State& s = *state_;
  kit::ScopedViewport viewport;
  RunPass(s.program.Get(), s.mask, {{"inputTexture", input}}, s.quad, [&](const kit::Shader& p) {
    glUniform4f(p.Uniform("region"), region[0], region[1], region[2], region[3]);
  });
  return true;
}

GLuint Segmenter::MaskTexture() const {
  return state_->mask.texture;
}
int Segmenter::MaskWidth() const {
  return kMaskSize;
}
int Segmenter::MaskHeight() const {
  return kMaskSize;
}

void Segmenter::Release() {
  state_->program.Release();
  state_->mask.Release();
  state_->quad.Release();
}

}  // namespace zul::net
