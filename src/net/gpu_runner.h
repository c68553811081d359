// Runs one graph on the GPU as the passes of its plan (net/gpu_plan.h): a render target per
// tensor, the weight atlas, a program per pass from a cache that several graphs share. The
// segmenter runs the embedded models through it; tests run small graphs of their own.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"
#include "net/gpu_plan.h"
#include "platform/gl.h"

namespace zul::net {

// The network programs, by their full text: graphs with the same kinds of layer share them.
struct ProgramCache {
  std::map<std::string, Program> programs;
  // Every program released; GL context current.
  void Release();
};

// The distinct program texts a graph's passes use, in the order they first appear (no GL; for
// offline checks of the GLSL). Empty when the graph cannot be planned.
std::vector<std::string> GraphProgramTexts(const Graph& graph);

class GraphRunner {
 public:
  // Plans `graph` (which must outlive the runner's use of it), builds its programs into
  // `cache` and makes its targets and weight atlas; GL context current. False (and a log line
  // naming `name`) when the graph cannot be run or a GL object cannot be made; then not tried
  // again until Release. Cheap when built already. Ends with one run on a grey picture, so that a
  // driver that compiles on first draw does it here.
  bool Build(const Graph& graph, ProgramCache* cache, const char* name);
  bool Built() const { return built_; }

  // Draws every pass: the input from `region` (x0, y0, x1, y1, texture coordinates, bottom-left
  // origin) of `picture`, then each layer. Puts back the framebuffers, program, texture units,
  // sampler and viewport it changes. `afterPass`, when given, is called after each pass with
  // its index in Plan().passes (a benchmark's per-pass timing).
  bool Run(GLuint picture, const float region[4],
           const std::function<void(size_t)>& afterPass = {});

  // The texture of tensor `index` (0 when not built): its layout is net/gpu_plan.h's.
  GLuint TensorTexture(int index) const;
  const NetworkPlan& Plan() const { return plan_; }

  // Deletes every GL object of the runner (not the cache's programs); GL context current.
  void Release();

 private:
  bool Fail(const char* name, const std::string& why);
  void WarmUp();

  const Graph* graph_ = nullptr;
  bool built_ = false;
  bool failed_ = false;
  NetworkPlan plan_;
  std::vector<RenderTarget> tensors_;  // one per graph tensor
  std::vector<RenderTarget> scratch_;  // one per pass, made for the first level of a mean
  std::vector<MultiTarget> pairs_;     // one per pass, made for a pass that writes a sum beside
  std::vector<Program*> programs_;     // one per pass, in the cache
  GLuint atlas_ = 0;
  GLuint sampler_ = 0;  // the picture's: linear, clamped, no mipmaps
  kit::ScreenQuad quad_;
};

}  // namespace zul::net
