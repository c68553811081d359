/*
 * Turns the embedded model tables into graphs and totals what a graph costs to run. ModelGraph
 * builds the graphs through GraphFromTables and hands out references to them, while CountGraph
 * works on any graph passed to it.
 */
#include "net/models.h"

#include "net/half.h"
#include "net/model_tables.h"

namespace zul::net {

Graph GraphFromTables(const ModelTables& tables) {
  Graph graph;
  graph.tensors.assign(tables.tensors, tables.tensors + tables.tensorCount);
  graph.layers.assign(tables.layers, tables.layers + tables.layerCount);
  graph.values.reserve(tables.halfCount);
  for (size_t i = 0; i < tables.halfCount; ++i) {
    // One float is appended per half, in order, so the layers' weight and bias offsets stay valid
    // as indices into values.
    graph.values.push_back(HalfToFloat(tables.halves[i]));
  }
  graph.input = tables.input;
  graph.output = tables.output;
  return graph;
}

const Graph& ModelGraph(ModelId model) {
  // The first call builds both graphs, whichever model it asks for.
  static const Graph general = GraphFromTables(kGeneralModelTables);
  static const Graph landscape = GraphFromTables(kLandscapeModelTables);
  return model == ModelId::kLandscape ? landscape : general;
}

const char* ModelName(ModelId model) {
  return model == ModelId::kLandscape ? "landscape" : "general";
}

// Tensor indices are used unchecked, so the graph should have passed CheckGraph.
GraphCounts CountGraph(const Graph& graph) {
  GraphCounts counts;
  counts.layers = static_cast<int>(graph.layers.size());
  for (const Layer& layer : graph.layers) {
    counts.weights += layer.weightCount + layer.biasCount;
    const TensorShape& in = graph.tensors[layer.inputs[0]];
    const TensorShape& out = graph.tensors[layer.output];
    const uint64_t taps = static_cast<uint64_t>(layer.kernelH) * layer.kernelW;
    const uint64_t outTexels = static_cast<uint64_t>(out.height) * out.width;
    switch (layer.kind) {
      case LayerKind::kConv:
        // A 3 × 3 convolution from 3 channels to 128 × 128 × 16 adds 16384 · 16 · 9 · 3 = 7077888.
        counts.multiplyAdds += outTexels * out.channels * taps * in.channels;
        break;
      case LayerKind::kDepthwise:
        counts.multiplyAdds += outTexels * out.channels * taps;
        break;
      case LayerKind::kTransposeConv:  // each output texel takes one tap of every input channel
        counts.multiplyAdds += outTexels * out.channels * in.channels;
        break;
      default:
        break;
    }
  }
  return counts;
}

}  // namespace zul::net
