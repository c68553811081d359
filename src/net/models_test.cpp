#include "net/models.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zul::net {
namespace {

struct ModelCase {
  ModelId id;
  int height;
  int width;
  uint64_t multiplyAddsMin;
  uint64_t multiplyAddsMax;
};

class ModelsTest : public ::testing::TestWithParam<ModelCase> {};

// The embedded graph is whole and is the model it says: its input size, one channel out, every
// layer fitting its tensors and weights, and the cost the model is known for.
TEST_P(ModelsTest, GraphIsTheModelsOwn) {
  const ModelCase c = GetParam();
  const Graph& graph = ModelGraph(c.id);
  std::string error;
  ASSERT_TRUE(CheckGraph(graph, &error)) << error;
  const TensorShape in = graph.tensors[graph.input];
  const TensorShape out = graph.tensors[graph.output];
  EXPECT_EQ(in.height, c.height);
  EXPECT_EQ(in.width, c.width);
  EXPECT_EQ(out.height, c.height);
  EXPECT_EQ(out.width, c.width);
  EXPECT_EQ(out.channels, 1);

  const GraphCounts counts = CountGraph(graph);
  std::printf("%s model: %d layers, %llu weights, %llu multiply-adds\n", ModelName(c.id),
              counts.layers, static_cast<unsigned long long>(counts.weights),
              static_cast<unsigned long long>(counts.multiplyAdds));
  EXPECT_EQ(counts.weights, graph.values.size());
  EXPECT_GT(counts.weights, 100000u);
  EXPECT_LT(counts.weights, 112000u);
  EXPECT_GT(counts.multiplyAdds, c.multiplyAddsMin);
  EXPECT_LT(counts.multiplyAdds, c.multiplyAddsMax);
  // The last layer is the custom transposed convolution to the mask, the sigmoid fused in.
  const Layer& last = graph.layers.back();
  EXPECT_EQ(last.kind, LayerKind::kTransposeConv);
  EXPECT_EQ(last.activation, Activation::kLogistic);
  EXPECT_EQ(last.output, graph.output);
}

INSTANTIATE_TEST_SUITE_P(
    BothModels, ModelsTest,
    ::testing::Values(ModelCase{ModelId::kGeneral, 256, 256, 55000000, 63000000},
                      ModelCase{ModelId::kLandscape, 144, 256, 31000000, 35000000}),
    [](const ::testing::TestParamInfo<ModelCase>& model) {
      return std::string(ModelName(model.param.id));
    });

}  // namespace
}  // namespace zul::net
