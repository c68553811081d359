/*
 * Builds and runs a graph as a chain of full-screen draws. The plan fixes the pass order, and each
 * pass becomes one GLSL text that also serves as its key in the shared cache. Build fills vectors
 * indexed by pass (programs, scratch targets, pairs) and by tensor, then uploads the weights as a
 * texture. Run walks the same indices, so a pass reads textures that earlier passes left behind.
 * Any failure in Build goes through Fail, which frees everything and blocks further attempts until
 * Release is called.
 */
#include "net/gpu_runner.h"

#include <algorithm>

#include "framework/pass.h"
#include "kit/gl_errors.h"
#include "kit/log.h"
#include "kit/scoped.h"
#include "zul_glsl.h"

namespace zul::net {
namespace {

// These numbers end up in the ACT and ACT_HIDDEN defines, so the shader sources must use the same
// ones. An activation without its own case, kNone among them, becomes 0.
int ActivationCode(Activation a) {
  switch (a) {
    case Activation::kRelu:
      return 1;
    case Activation::kRelu6:
      return 2;
    case Activation::kHardSwish:
      return 3;
    case Activation::kLogistic:
      return 4;
    default:
      return 0;
  }
}

// kMul and kMulGate share one source; the GATE define from PassDefines tells them apart. The
// return after the switch is reached only by a kind that has no case.
const char* PassSource(PassKind kind) {
  switch (kind) {
    case PassKind::kInput:
      return glsl::net_input_frag;
    case PassKind::kConv:
      return glsl::net_conv_frag;
    case PassKind::kDepthwise:
      return glsl::net_depthwise_frag;
    case PassKind::kTransposeConv:
      return glsl::net_transpose_conv_frag;
    case PassKind::kAdd:
      return glsl::net_add_frag;
    case PassKind::kMul:
    case PassKind::kMulGate:
      return glsl::net_mul_frag;
    case PassKind::kMeanRows:
      return glsl::net_mean_rows_frag;
    case PassKind::kMeanTotal:
      return glsl::net_mean_total_frag;
    case PassKind::kGate:
      return glsl::net_gate_frag;
    case PassKind::kResize:
      return glsl::net_resize_frag;
    case PassKind::kActivation:
      return glsl::net_activation_frag;
  }
  return glsl::net_activation_frag;
}

// The defines that make a pass's program: its kernel and stride as constants (so that the tap
// loops unroll), its activation and what is fused into it.
std::string PassDefines(const Graph& graph, const PassPlan& pass) {
  std::string text;
  // A negative layer index means the pass has no layer, so this must come before the lookup below.
  if (pass.layer < 0) return text;
  const Layer& layer = graph.layers[static_cast<size_t>(pass.layer)];
  if (pass.kind == PassKind::kConv || pass.kind == PassKind::kDepthwise ||
      pass.kind == PassKind::kTransposeConv) {
    text += "#define KH " + std::to_string(layer.kernelH) + "\n";
    text += "#define KW " + std::to_string(layer.kernelW) + "\n";
    text += "#define SH " + std::to_string(layer.strideH) + "\n";
    text += "#define SW " + std::to_string(layer.strideW) + "\n";
  }
  if (pass.kind == PassKind::kMulGate || pass.gate >= 0) text += "#define GATE\n";
  if (pass.residual >= 0) text += "#define RESIDUAL\n";
  if (pass.addend >= 0) text += "#define ADDEND\n";
  if (pass.sumOutput >= 0) text += "#define SUM_OUTPUT\n";
  // A gate pass with hidden groups carries two activations: that of layers[1] goes into
  // ACT_HIDDEN, and that of the pass's own layer into ACT further down.
  if (pass.kind == PassKind::kGate && pass.hiddenGroups > 0) {
    const Layer& first = graph.layers[static_cast<size_t>(pass.layers[1])];
    text += "#define HIDDEN\n#define ACT_HIDDEN " +
            std::to_string(ActivationCode(first.activation)) + "\n";
  }
  // The first level of a mean yields only intermediate sums, so it gets no ACT define.
  if (pass.kind != PassKind::kMeanRows) {
    text += "#define ACT " + std::to_string(ActivationCode(layer.activation)) + "\n";
  }
  return text;
}

// GLSL wants the version directive first, and the defines must precede the sources that test them.
// Since the whole string is the cache key, two passes share a program only when their defines and
// source agree exactly.
std::string ProgramText(const Graph& graph, const PassPlan& pass) {
  return std::string("#version 410 core\n") + PassDefines(graph, pass) + glsl::net_common_glsl +
         PassSource(pass.kind);
}

}  // namespace

std::vector<std::string> GraphProgramTexts(const Graph& graph) {
  NetworkPlan plan;
  std::vector<std::string> texts;
  if (!PlanNetwork(graph, &plan, nullptr)) return texts;
  for (const PassPlan& pass : plan.passes) {
    std::string text = ProgramText(graph, pass);
    // A linear search rather than a set, because the result keeps the order of first appearance.
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  }
  return texts;
}

// Runners keep raw pointers to these entries, so a runner built from this cache must not Run after
// this call until it has been released and built again.
void ProgramCache::Release() {
  for (auto& entry : programs) entry.second.Release();
  programs.clear();
}

bool GraphRunner::Fail(const char* name, const std::string& why) {
  kit::Log(std::string("Zul network (") + (name ? name : "graph") + "): " + why);
  // Release clears failed_, so the flag has to be set after it; the other way round, every later
  // Build would try again.
  Release();
  failed_ = true;
  return false;
}

bool GraphRunner::Build(const Graph& graph, ProgramCache* cache, const char* name) {
  // A built runner returns true without comparing graphs, so switching to another graph needs
  // Release first. A null cache is refused without setting failed_, which leaves a later call with
  // a cache free to try.
  if (built_) return true;
  if (failed_ || cache == nullptr) return false;
  graph_ = &graph;
  std::string error;
  if (!PlanNetwork(graph, &plan_, &error)) return Fail(name, error);
  if (!quad_.Initialise()) return Fail(name, "no screen quad");
  // A sampler object overrides the texture's own parameters, so the caller's picture needs no
  // particular settings. The filter without mipmaps also makes a single-level texture complete,
  // which the picture in WarmUp relies on.
  glGenSamplers(1, &sampler_);
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  // Programs: every text handed to the driver first, so that a driver that compiles in the
  // background works on all of them at once; then each finished.
  std::vector<std::string> texts;
  // Repeated texts are kept on purpose: one entry per pass makes programs_[i] line up with
  // passes[i].
  for (const PassPlan& pass : plan_.passes) texts.push_back(ProgramText(graph, pass));
  for (const std::string& text : texts) {
    Program& p = cache->programs[text];
    if (p.NotBuilt()) p.Start(kit::kQuadVertexShader, text);
  }
  for (const std::string& text : texts) {
    Program& p = cache->programs[text];
    if (!p.Build(kit::kQuadVertexShader, text)) return Fail(name, "a pass's program did not build");
    // Inserting into a std::map does not move its elements, so this pointer stays valid while
    // other graphs add programs to the same cache.
    programs_.push_back(&p);
  }

  // Both vectors get their full size before any element's address is taken for a pair below, since
  // a later resize could move the targets.
  tensors_.resize(graph.tensors.size());
  scratch_.resize(plan_.passes.size());
  for (size_t i = 0; i < plan_.passes.size(); ++i) {
    const PassPlan& pass = plan_.passes[i];
    // A pass without an output tensor draws into the scratch slot of its own index; the other
    // slots stay unmade. A tensor that already has a target keeps it.
    RenderTarget& t = pass.output >= 0 ? tensors_[static_cast<size_t>(pass.output)] : scratch_[i];
    if (t.Exists()) continue;
    if (!t.Create(static_cast<uint32_t>(pass.targetWidth), static_cast<uint32_t>(pass.targetHeight),
                  GL_RGBA16F)) {
      return Fail(name, "a tensor's target could not be made");
    }
  }

  pairs_.resize(plan_.passes.size());
  for (size_t i = 0; i < plan_.passes.size(); ++i) {
    const PassPlan& pass = plan_.passes[i];
    if (pass.sumOutput < 0) continue;
    RenderTarget& sum = tensors_[static_cast<size_t>(pass.sumOutput)];
    // The sum's target may exist already from the loop above. The pair lists the pass's own output
    // first and the sum second, and it relies on the plan giving such a pass a valid output index.
    if ((!sum.Exists() && !sum.Create(static_cast<uint32_t>(pass.targetWidth),
                                      static_cast<uint32_t>(pass.targetHeight), GL_RGBA16F)) ||
        !pairs_[i].Create({&tensors_[static_cast<size_t>(pass.output)], &sum})) {
      return Fail(name, "a pass's pair of targets could not be made");
    }
  }

  // The caller's texture binding is saved here and put back after the upload.
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &atlas_);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  // An integer format delivers the stored bits unconverted to the shader. A texel is 4 × 32 bits,
  // or 16 bytes, so a 256 × 10 atlas reads 40,960 bytes from plan_.atlas.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32UI, plan_.atlasWidth, plan_.atlasHeight, 0,
               GL_RGBA_INTEGER, GL_UNSIGNED_INT, plan_.atlas.data());
  // Integer textures cannot be filtered linearly; with any other filter, or with mipmaps expected,
  // the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  // glTexImage2D returns nothing, so a failed allocation shows only in the GL error state. This
  // check must come before the CPU copy is dropped.
  if (kit::TookOutOfMemory()) return Fail(name, "the weights could not be held");
  plan_.atlas.clear();  // on the GPU now
  plan_.atlas.shrink_to_fit();
  // Must be set before WarmUp, because Run refuses to draw while it is false.
  built_ = true;
  WarmUp();
  return true;
}

void GraphRunner::WarmUp() {
  // One run on a grey picture: a driver that compiles a program's variants on its first draw
  // (llvmpipe does, some hardware drivers too) does it here, at GL initialisation, not on the
  // performer's first frame. Its sides are not powers of two, as a video frame's are not (a
  // driver may key a variant on that).
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint picture = 0;
  glGenTextures(1, &picture);
  glBindTexture(GL_TEXTURE_2D, picture);
  // Rows of 3 × 4 = 12 bytes suit GL's default unpack alignment of 4, so no row padding is needed.
  std::vector<uint8_t> grey(3 * 3 * 4, 128);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  Run(picture, whole);
  glDeleteTextures(1, &picture);
}

// Passes must run in plan order, as later ones sample what earlier ones drew. Returns false, with
// nothing drawn, when the runner is not built, the picture is 0 or the region is null.
bool GraphRunner::Run(GLuint picture, const float region[4],
                      const std::function<void(size_t)>& afterPass) {
  if (!built_ || picture == 0 || region == nullptr) return false;
  kit::ScopedViewport viewport;
  const GLuint none = 0;
  for (size_t i = 0; i < plan_.passes.size(); ++i) {
    const PassPlan& pass = plan_.passes[i];
    const kit::Shader& program = programs_[i]->Get();
    const RenderTarget& target =
        pass.output >= 0 ? tensors_[static_cast<size_t>(pass.output)] : scratch_[i];
    auto tensor = [&](int index) {
      return index >= 0 ? tensors_[static_cast<size_t>(index)].texture : none;
    };
    // What the pass writes, as the common uniforms of every pass describe it.
    int outWidth = 1, outHeight = 1, outGroups = 1, outChannels = 4;
    if (pass.output >= 0) {
      const TensorShape& out = graph_->tensors[static_cast<size_t>(pass.output)];
      outWidth = out.width;
      outHeight = out.height;
      outGroups = ChannelGroups(out.channels);
      outChannels = out.channels;
    }
    // The channels used in the last group of four. With 6 channels in 2 groups this is 6 - 4 = 2,
    // so outLanes below becomes 1, 1, 0, 0.
    const int lanes = outChannels - (outGroups - 1) * 4;
    // The map a mean or gate pass reads, or the layer's input.
    TensorShape in =
        graph_->tensors[static_cast<size_t>(pass.inputs[0] >= 0 ? pass.inputs[0] : graph_->input)];
    const Layer* layer =
        pass.layer >= 0 ? &graph_->layers[static_cast<size_t>(pass.layer)] : nullptr;
    // Only the shape is taken from the layer's own input, which after fusion may be a tensor that
    // no pass draws. Gate and mean-total passes keep the shape of the map they read, since a fused
    // gate convolution's own input is just 1 × 1.
    if (layer != nullptr && pass.kind != PassKind::kGate && pass.kind != PassKind::kMeanTotal) {
      in = graph_->tensors[static_cast<size_t>(layer->inputs[0])];
    }
    // The second level of a mean finds its row sums in the scratch target of the pass just before
    // it, so the plan must keep the two adjacent.
    const GLuint rowSums = i > 0 ? scratch_[i - 1].texture : none;
    const bool isInput = pass.kind == PassKind::kInput;
    if (isInput) glBindSampler(0, sampler_);
    // Generic because the destination is either a single target or a pair. The "second" texture
    // falls back to the gate when the pass has no second input.
    auto draw = [&](const auto& into) {
      RunPass(program, into,
              {{"picture", isInput ? picture : none},  // unit 0, with the picture's sampler
               {"inputTensor", tensor(pass.inputs[0])},
               {"second", tensor(pass.inputs[1] >= 0 ? pass.inputs[1] : pass.gate)},
               {"weights", atlas_},
               {"gate", tensor(pass.gate)},
               {"residual", tensor(pass.residual)},
               {"addend", tensor(pass.addend)},
               {"rowSums", rowSums},
               {"sumWith", tensor(pass.sumWith)}},
              quad_, [&](const kit::Shader& p) {
                glUniform3i(p.Uniform("outSize"), outWidth, outHeight, outGroups);
                glUniform1i(p.Uniform("outFlip"), pass.flipOutput ? 1 : 0);
                glUniform4f(p.Uniform("outLanes"), 1.0f, lanes > 1 ? 1.0f : 0.0f,
                            lanes > 2 ? 1.0f : 0.0f, lanes > 3 ? 1.0f : 0.0f);
                glUniform3i(p.Uniform("inSize"), in.width, in.height, ChannelGroups(in.channels));
                glUniform1i(p.Uniform("weightRow"), pass.weightRow);
                glUniform1i(p.Uniform("weightRow2"), pass.weightRow2);
                glUniform1i(p.Uniform("hiddenGroups"), pass.hiddenGroups);
                if (isInput) {
                  glUniform4f(p.Uniform("region"), region[0], region[1], region[2], region[3]);
                }
                // Everything after this point reads the layer, which the input pass does not have.
                if (layer == nullptr) return;
                // Uneven SAME padding puts the extra row at the bottom: 8 rows with kernel 3 and
                // stride 2 give 4 outputs that span 3 × 2 + 3 = 9 rows, so the padding before is
                // 0.
                glUniform2i(
                    p.Uniform("padBefore"),
                    PaddingBefore(layer->padding, in.width, layer->kernelW, layer->strideW),
                    PaddingBefore(layer->padding, in.height, layer->kernelH, layer->strideH));
                if (pass.kind == PassKind::kResize) {
                  // Source pixels per output pixel. With aligned corners, 13 to 5 gives 12 / 4 =
                  // 3, so output 4 lands on source 12, the last one; otherwise it is 13 / 5 = 2.6.
                  // The check on `to` avoids dividing by zero.
                  auto axisScale = [&](int from, int to) {
                    if (layer->alignCorners && to > 1) {
                      return static_cast<float>(from - 1) / static_cast<float>(to - 1);
                    }
                    return static_cast<float>(from) / static_cast<float>(to);
                  };
                  glUniform2f(p.Uniform("scale"), axisScale(in.width, outWidth),
                              axisScale(in.height, outHeight));
                  // Half-pixel centres sample at (i + 0.5) × scale - 0.5; with 0 in place of 0.5
                  // this reduces to i × scale.
                  glUniform1f(p.Uniform("centre"), layer->halfPixelCenters ? 0.5f : 0.0f);
                }
              });
    };
    if (pass.sumOutput >= 0) {
      draw(pairs_[i]);
    } else {
      draw(target);
    }
    // The sampler belongs to the texture unit, not the program, so left bound it would also govern
    // unit 0 in the passes that follow.
    if (isInput) glBindSampler(0, 0);
    if (afterPass) afterPass(i);
  }
  return true;
}

// The texture stays the runner's: the next Run may overwrite it and Release deletes it.
GLuint GraphRunner::TensorTexture(int index) const {
  if (!built_ || index < 0 || static_cast<size_t>(index) >= tensors_.size()) return 0;
  return tensors_[static_cast<size_t>(index)].texture;
}

void GraphRunner::Release() {
  for (RenderTarget& t : tensors_) t.Release();
  for (RenderTarget& t : scratch_) t.Release();
  for (MultiTarget& t : pairs_) t.Release();
  pairs_.clear();
  tensors_.clear();
  scratch_.clear();
  // Drops only the pointers; the programs stay in the cache for other graphs.
  programs_.clear();
  if (atlas_ != 0) glDeleteTextures(1, &atlas_);
  atlas_ = 0;
  if (sampler_ != 0) glDeleteSamplers(1, &sampler_);
  sampler_ = 0;
  quad_.Release();
  plan_ = NetworkPlan{};
  graph_ = nullptr;
  built_ = false;
  // Clearing this lets Build try again after a failure.
  failed_ = false;
}

}  // namespace zul::net
