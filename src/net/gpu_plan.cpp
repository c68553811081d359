#include "net/gpu_plan.h"

#include <algorithm>

#include "net/models.h"

namespace zul::net {
namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

uint64_t Texels(const TensorShape& s) {
  return static_cast<uint64_t>(s.height) * static_cast<uint64_t>(TensorTextureWidth(s));
}

bool HasWeights(LayerKind kind) {
  return kind == LayerKind::kConv || kind == LayerKind::kDepthwise ||
         kind == LayerKind::kTransposeConv;
}

// Columns of a layer's atlas rows: its taps (by input group and lane for a full convolution)
// and the bias.
int AtlasColumns(const Graph& graph, const Layer& layer) {
  const int taps = layer.kernelH * layer.kernelW;
  if (layer.kind == LayerKind::kDepthwise) return taps + 1;
  const int inGroups = ChannelGroups(graph.tensors[layer.inputs[0]].channels);
  return taps * inGroups * 4 + 1;
}

// Writes the layer's weights and bias into its rows of the atlas (already zeroed).
void PackLayer(const Graph& graph, const Layer& layer, int weightRow, int atlasWidth,
               std::vector<float>* atlas) {
  const int taps = layer.kernelH * layer.kernelW;
  const int inChannels = graph.tensors[layer.inputs[0]].channels;
  const int outChannels = graph.tensors[layer.output].channels;
  const int inGroups = ChannelGroups(inChannels);
  auto at = [&](int row, int column, int lane) -> float& {
    return (*atlas)[(static_cast<size_t>(weightRow + row) * atlasWidth + column) * 4 + lane];
  };
  const float* w = graph.values.data() + layer.weights;
  const float* b = graph.values.data() + layer.bias;
  if (layer.kind == LayerKind::kDepthwise) {  // [kh][kw][channel]
    for (int t = 0; t < taps; ++t) {
      for (int c = 0; c < outChannels; ++c) at(c / 4, t, c % 4) = w[t * outChannels + c];
    }
    for (int c = 0; c < outChannels; ++c) at(c / 4, taps, c % 4) = b[c];
    return;
  }
  for (int o = 0; o < outChannels; ++o) {  // [out][kh][kw][in]
    for (int t = 0; t < taps; ++t) {
      for (int i = 0; i < inChannels; ++i) {
        const int column = (t * inGroups + i / 4) * 4 + i % 4;
        at(o / 4, column, o % 4) = w[(static_cast<size_t>(o) * taps + t) * inChannels + i];
      }
    }
    at(o / 4, taps * inGroups * 4, o % 4) = b[o];
  }
}

}  // namespace

bool PlanNetwork(const Graph& graph, NetworkPlan* plan, std::string* error) {
  if (!CheckGraph(graph, error)) return false;
  *plan = NetworkPlan{};
  // Atlas rows first, so that the packing knows the width.
  std::vector<int> weightRows(graph.layers.size(), 0);
  int rows = 0;
  int width = 1;
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    const Layer& layer = graph.layers[i];
    if (!HasWeights(layer.kind)) continue;
    weightRows[i] = rows;
    rows += ChannelGroups(graph.tensors[layer.output].channels);
    width = std::max(width, AtlasColumns(graph, layer));
  }
  plan->atlasWidth = width;
  plan->atlasHeight = std::max(rows, 1);
  plan->atlas.assign(static_cast<size_t>(plan->atlasWidth) * plan->atlasHeight * 4, 0.0f);

  const TensorShape& inShape = graph.tensors[graph.input];
  PassPlan input;
  input.kind = PassKind::kInput;
  input.output = graph.input;
  input.targetWidth = TensorTextureWidth(inShape);
  input.targetHeight = inShape.height;
  input.texelFetches = Texels(inShape);
  plan->passes.push_back(input);

  for (size_t i = 0; i < graph.layers.size(); ++i) {
    const Layer& layer = graph.layers[i];
    const TensorShape& in = graph.tensors[layer.inputs[0]];
    const TensorShape& out = graph.tensors[layer.output];
    const uint64_t outTexels = Texels(out);
    const uint64_t taps = static_cast<uint64_t>(layer.kernelH) * layer.kernelW;
    const uint64_t inGroups = static_cast<uint64_t>(ChannelGroups(in.channels));
    PassPlan pass;
    pass.layer = static_cast<int>(i);
    pass.inputs[0] = layer.inputs[0];
    pass.inputs[1] = layer.inputs[1];
    pass.output = layer.output;
    pass.weightRow = weightRows[i];
    pass.targetWidth = TensorTextureWidth(out);
    pass.targetHeight = out.height;
    pass.flipOutput = layer.output == graph.output;
    if (HasWeights(layer.kind)) {
      PackLayer(graph, layer, weightRows[i], plan->atlasWidth, &plan->atlas);
    }
    switch (layer.kind) {
      case LayerKind::kConv:
        pass.kind = PassKind::kConv;
        pass.texelFetches = outTexels * (taps * inGroups * 5 + 1);
        pass.multiplyAdds = outTexels * taps * inGroups * 16;
        break;
      case LayerKind::kDepthwise:
        pass.kind = PassKind::kDepthwise;
        pass.texelFetches = outTexels * (taps * 2 + 1);
        pass.multiplyAdds = outTexels * taps * 4;
        break;
      case LayerKind::kTransposeConv:
        pass.kind = PassKind::kTransposeConv;
        pass.texelFetches = outTexels * (inGroups * 5 + 1);
        pass.multiplyAdds = outTexels * inGroups * 16;
        break;
      case LayerKind::kAdd:
        pass.kind = PassKind::kAdd;
        pass.texelFetches = outTexels * 2;
        break;
      case LayerKind::kMul: {
        const TensorShape& b = graph.tensors[layer.inputs[1]];
        pass.kind = (b.height == 1 && b.width == 1 && (in.height != 1 || in.width != 1))
                        ? PassKind::kMulGate
                        : PassKind::kMul;
        pass.texelFetches = outTexels * 2;
        break;
      }
      case LayerKind::kMean: {
        PassPlan rowsPass = pass;
        rowsPass.kind = PassKind::kMeanRows;
        rowsPass.output = -1;
        rowsPass.flipOutput = false;
        rowsPass.targetWidth = static_cast<int>(inGroups);
        rowsPass.targetHeight = in.height;
        rowsPass.texelFetches = Texels(in);
        plan->passes.push_back(rowsPass);
        pass.kind = PassKind::kMeanTotal;
        pass.texelFetches = inGroups * static_cast<uint64_t>(in.height);
        break;
      }
      case LayerKind::kResize:
        pass.kind = PassKind::kResize;
        pass.texelFetches = outTexels * 4;
        break;
      case LayerKind::kActivation:
        pass.kind = PassKind::kActivation;
        pass.texelFetches = outTexels;
        break;
      default:
        return Fail(error, "a layer the GPU engine cannot run");
    }
    plan->passes.push_back(pass);
  }
  return true;
}

NetworkCounts CountNetwork(const NetworkPlan& plan) {
  NetworkCounts counts;
  for (const PassPlan& pass : plan.passes) {
    ++counts.passes;
    counts.texelFetches += pass.texelFetches;
    counts.multiplyAdds += pass.multiplyAdds;
  }
  return counts;
}

NetworkCounts CountNetwork(ModelId model) {
  NetworkPlan plan;
  if (!PlanNetwork(ModelGraph(model), &plan, nullptr)) return {};
  return CountNetwork(plan);
}

}  // namespace zul::net
