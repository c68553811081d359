// For the network engine's GPU tests: tensors read back from the runner's textures, and the
// check of a whole run pass by pass against a CPU layer function.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "net/gpu_plan.h"
#include "net/gpu_runner.h"
#include "support/gl_test.h"

namespace zul::net::test {

// A tensor of a run in the CPU's order: height × width × channels, channels innermost, rows
// top-down. From its texture in the engine's layout (`bottomUp` for the graph's output).
inline std::vector<float> ReadTensor(GLuint texture, const TensorShape& s, bool bottomUp) {
  const zultest::Image image = zultest::ReadTexture(texture, TensorTextureWidth(s), s.height);
  std::vector<float> v(static_cast<size_t>(s.height) * s.width * s.channels);
  for (int y = 0; y < s.height; ++y) {
    const int row = bottomUp ? s.height - 1 - y : y;
    for (int x = 0; x < s.width; ++x) {
      for (int c = 0; c < s.channels; ++c) {
        v[(static_cast<size_t>(y) * s.width + x) * s.channels + c] =
            zultest::Channel(image.At((c / 4) * s.width + x, row), c % 4);
      }
    }
  }
  return v;
}

// Every tensor a run made (empty: never made, it lives inside a fused pass).
inline std::vector<std::vector<float>> ReadRun(const GraphRunner& runner, const Graph& graph) {
  std::vector<std::vector<float>> tensors(graph.tensors.size());
  for (size_t t = 0; t < graph.tensors.size(); ++t) {
    const GLuint texture = runner.TensorTexture(static_cast<int>(t));
    if (texture != 0) {
      tensors[t] = ReadTensor(texture, graph.tensors[t], static_cast<int>(t) == graph.output);
    }
  }
  return tensors;
}

// |got - want| within float16's rounding of `want` (relative 2^-10, twice a half's step) and
// of the sums behind it (absolute, a fraction of the largest input magnitude).
inline ::testing::AssertionResult WithinHalfRounding(const std::vector<float>& got,
                                                     const std::vector<float>& want,
                                                     float inputMagnitude) {
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << got.size() << " values, want " << want.size();
  }
  const float absTol = 2e-3f * std::max(inputMagnitude, 1.0f);
  size_t bad = 0, worst = 0;
  float worstExcess = 0.0f;
  for (size_t i = 0; i < want.size(); ++i) {
    const float excess = std::fabs(got[i] - want[i]) - (absTol + 1e-3f * std::fabs(want[i]));
    if (!(excess <= 0.0f)) {
      ++bad;
      if (!(excess <= worstExcess)) worstExcess = excess, worst = i;
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " of " << want.size() << " values differ; worst #"
                                       << worst << ": " << got[worst] << " want " << want[worst];
}

// Each pass of the run against its layers computed on the CPU by `layerFn(graph, layer,
// &tensors)` (which writes tensors[layer.output] from the inputs in `tensors`), starting from
// the GPU's own inputs of the pass: a fault shows in the pass that has it.
template <class LayerFn>
void ExpectPassesMatch(const GraphRunner& runner, const Graph& graph, LayerFn&& layerFn) {
  const std::vector<std::vector<float>> gpu = ReadRun(runner, graph);
  const NetworkPlan& plan = runner.Plan();
  for (size_t p = 0; p < plan.passes.size(); ++p) {
    const PassPlan& pass = plan.passes[p];
    if (pass.layers.empty()) continue;
    SCOPED_TRACE("pass " + std::to_string(p) + ", layers " + std::to_string(pass.layers.front()) +
                 ".." + std::to_string(pass.layers.back()));
    std::vector<std::vector<float>> cpu(graph.tensors.size());
    float magnitude = 0.0f;
    for (int l : pass.layers) {
      for (int in : graph.layers[static_cast<size_t>(l)].inputs) {
        if (in < 0 || !cpu[static_cast<size_t>(in)].empty()) continue;
        ASSERT_FALSE(gpu[static_cast<size_t>(in)].empty()) << "tensor " << in << " was not made";
        cpu[static_cast<size_t>(in)] = gpu[static_cast<size_t>(in)];
        for (float v : cpu[static_cast<size_t>(in)]) magnitude = std::max(magnitude, std::fabs(v));
      }
      layerFn(graph, graph.layers[static_cast<size_t>(l)], &cpu);
    }
    ASSERT_TRUE(WithinHalfRounding(gpu[static_cast<size_t>(pass.output)],
                                   cpu[static_cast<size_t>(pass.output)], magnitude));
    if (pass.sumOutput >= 0) {
      ASSERT_TRUE(WithinHalfRounding(gpu[static_cast<size_t>(pass.sumOutput)],
                                     cpu[static_cast<size_t>(pass.sumOutput)], magnitude));
    }
  }
}

}  // namespace zul::net::test
