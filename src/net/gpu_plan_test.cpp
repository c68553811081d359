// The GPU engine's plan of the embedded models, without GL: every layer computed once, each
// pass reading only tensors made before it, the weights where the shaders look for them, and
// the fusions taking passes away.
#include "net/gpu_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/half.h"
#include "net/models.h"

namespace zul::net {
namespace {

TEST(GpuPlan, EveryLayerOnceAndEveryReadAfterItsWrite) {
  for (ModelId id : {ModelId::kGeneral, ModelId::kLandscape}) {
    for (bool fuse : {true, false}) {
      SCOPED_TRACE(std::string(ModelName(id)) + (fuse ? ", fused" : ", a pass a layer"));
      const Graph& graph = ModelGraph(id);
      NetworkPlan plan;
      std::string error;
      ASSERT_TRUE(PlanNetwork(graph, &plan, &error, fuse)) << error;
      std::vector<int> computed(graph.layers.size(), 0);
      std::vector<bool> made(graph.tensors.size(), false);
      ASSERT_EQ(plan.passes[0].kind, PassKind::kInput);
      made[static_cast<size_t>(graph.input)] = true;
      for (size_t p = 1; p < plan.passes.size(); ++p) {
        const PassPlan& pass = plan.passes[p];
        SCOPED_TRACE("pass " + std::to_string(p));
        for (int t : {pass.inputs[0], pass.inputs[1], pass.gate, pass.addend, pass.residual}) {
          if (t < 0) continue;
          EXPECT_TRUE(made[static_cast<size_t>(t)]) << "reads tensor " << t;
        }
        for (int l : pass.layers) ++computed[static_cast<size_t>(l)];
        if (pass.kind == PassKind::kMeanRows) {
          EXPECT_EQ(pass.output, -1);
          continue;
        }
        ASSERT_FALSE(pass.layers.empty());
        if (pass.sumOutput >= 0) {  // the sum is the last layer, the term the one before
          ASSERT_GE(pass.layers.size(), 2u);
          EXPECT_EQ(pass.sumOutput, graph.layers[static_cast<size_t>(pass.layers.back())].output);
          EXPECT_EQ(pass.output,
                    graph.layers[static_cast<size_t>(pass.layers[pass.layers.size() - 2])].output);
          EXPECT_TRUE(pass.sumWith >= 0 && made[static_cast<size_t>(pass.sumWith)]);
          made[static_cast<size_t>(pass.sumOutput)] = true;
        } else {
          EXPECT_EQ(pass.output, graph.layers[static_cast<size_t>(pass.layers.back())].output);
        }
        EXPECT_EQ(pass.flipOutput, pass.output == graph.output);
        made[static_cast<size_t>(pass.output)] = true;
      }
      for (size_t l = 0; l < computed.size(); ++l) EXPECT_EQ(computed[l], 1) << "layer " << l;
      EXPECT_TRUE(made[static_cast<size_t>(graph.output)]);
    }
  }
}

TEST(GpuPlan, FusionTakesPassesAway) {
  for (ModelId id : {ModelId::kGeneral, ModelId::kLandscape}) {
    SCOPED_TRACE(ModelName(id));
    NetworkPlan fused, plain;
    ASSERT_TRUE(PlanNetwork(ModelGraph(id), &fused, nullptr, true));
    ASSERT_TRUE(PlanNetwork(ModelGraph(id), &plain, nullptr, false));
    const NetworkCounts f = CountNetwork(fused), p = CountNetwork(plain);
    // One pass a layer, a second for each of the ten means, and the input.
    EXPECT_EQ(p.passes, static_cast<int>(ModelGraph(id).layers.size()) + 10 + 1);
    EXPECT_LT(f.passes, p.passes * 2 / 3);
    // The convolutions' multiply-adds, padding lanes included, cover the graph's own.
    EXPECT_GE(f.multiplyAdds, CountGraph(ModelGraph(id)).multiplyAdds);
    const NetworkCounts byId = CountNetwork(id);
    EXPECT_EQ(byId.passes, f.passes);
  }
}

TEST(GpuPlan, WeightsSitWhereTheShadersReadThem) {
  const Graph& graph = ModelGraph(ModelId::kGeneral);
  NetworkPlan plan;
  ASSERT_TRUE(PlanNetwork(graph, &plan, nullptr, false));
  // Lane `lane` of four-weight column `column`: half (lane % 2) of component
  // 2 (column % 2) + lane / 2 of texel column / 2.
  auto texel = [&](int row, int column, int lane) {
    const uint32_t word = plan.atlas[(static_cast<size_t>(row) * plan.atlasWidth + column / 2) * 4 +
                                     static_cast<size_t>((column % 2) * 2 + lane / 2)];
    return HalfToFloat(static_cast<uint16_t>(lane % 2 == 0 ? word & 0xffffu : word >> 16));
  };
  for (const PassPlan& pass : plan.passes) {
    if (pass.layer < 0) continue;
    const Layer& layer = graph.layers[static_cast<size_t>(pass.layer)];
    const int inC = graph.tensors[static_cast<size_t>(layer.inputs[0])].channels;
    const int outC = graph.tensors[static_cast<size_t>(layer.output)].channels;
    const int taps = layer.kernelH * layer.kernelW;
    const float* w = graph.values.data() + layer.weights;
    const float* b = graph.values.data() + layer.bias;
    if (pass.kind == PassKind::kConv || pass.kind == PassKind::kTransposeConv) {
      // Output o, tap t, input i: [o][t][i] in the model; row o / 4, lane o % 4 here.
      const int o = outC - 1, t = taps - 1, i = inC - 1, groups = (inC + 3) / 4;
      EXPECT_EQ(texel(pass.weightRow + o / 4, (t * groups + i / 4) * 4 + i % 4, o % 4),
                w[(o * taps + t) * inC + i]);
      EXPECT_EQ(texel(pass.weightRow + o / 4, taps * groups * 4, o % 4), b[o]);
    } else if (pass.kind == PassKind::kDepthwise) {
      const int c = outC - 1, t = taps - 1;
      EXPECT_EQ(texel(pass.weightRow + c / 4, t, c % 4), w[t * outC + c]);
      EXPECT_EQ(texel(pass.weightRow + c / 4, taps, c % 4), b[c]);
    }
  }
}

}  // namespace
}  // namespace zul::net
