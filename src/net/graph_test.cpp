#include "net/graph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/models.h"

namespace zul::net {
namespace {

// CheckGraph stands between a graph and the code that indexes tensors and weights by it: each
// fault below, made in a copy of the real model, is caught and named by its layer.
TEST(GraphTest, CheckGraphCatchesWhatWouldReadOutOfPlace) {
  struct Fault {
    const char* what;
    std::function<void(Graph*)> make;
  };
  const Fault faults[] = {
      {"weights past the values", [](Graph* g) { g->layers[0].weights += 1u << 20; }},
      {"one weight short", [](Graph* g) { g->layers[0].weightCount -= 1; }},
      {"a bias count off", [](Graph* g) { g->layers[1].biasCount += 1; }},
      {"a layer reading its own output (a tensor before it is written)",
       [](Graph* g) { g->layers[1].inputs[0] = g->layers[1].output; }},
      {"a tensor index out of range", [](Graph* g) { g->layers[2].inputs[0] = 100000; }},
      {"a stride of 0", [](Graph* g) { g->layers[0].strideH = 0; }},
      {"an output of the wrong size", [](Graph* g) { g->tensors[g->layers[0].output].width += 1; }},
      {"a gate of the wrong channel count",
       [](Graph* g) {
         for (Layer& l : g->layers) {
           if (l.kind == LayerKind::kMul) {
             g->tensors[l.inputs[1]].channels += 1;
             break;
           }
         }
       }},
      {"no layer writing the output", [](Graph* g) { g->layers.pop_back(); }},
  };
  std::string error;
  ASSERT_TRUE(CheckGraph(ModelGraph(ModelId::kGeneral), &error)) << error;
  for (const Fault& f : faults) {
    Graph graph = ModelGraph(ModelId::kGeneral);
    f.make(&graph);
    error.clear();
    EXPECT_FALSE(CheckGraph(graph, &error)) << f.what;
    EXPECT_FALSE(error.empty()) << f.what;
  }
}

// TensorFlow's SAME rule: output ceil(in / stride), the padding's larger half after the input.
TEST(GraphTest, SamePaddingSplitsWithTheExtraAfter) {
  struct Case {
    int input, kernel, stride, output, before;
  };
  const Case cases[] = {
      {256, 3, 2, 128, 0}, {5, 3, 2, 3, 1},   {9, 5, 2, 5, 2},
      {18, 5, 2, 9, 1},    {16, 3, 1, 16, 1}, {16, 5, 1, 16, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvOutputSize(Padding::kSame, c.input, c.kernel, c.stride), c.output) << c.input;
    EXPECT_EQ(PaddingBefore(Padding::kSame, c.input, c.kernel, c.stride), c.before) << c.input;
  }
  EXPECT_EQ(ConvOutputSize(Padding::kValid, 16, 3, 2), 7);
  EXPECT_EQ(PaddingBefore(Padding::kValid, 16, 3, 2), 0);
}

}  // namespace
}  // namespace zul::net
