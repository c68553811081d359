/*
 * Works out the shape a layer produces from its inputs and checks a whole graph against those
 * shapes before it is run. CheckGraph walks the layers in order, asks LayerOutputShape for each
 * result, compares it with the declared output tensor and tracks which tensors have been written
 * so far. Failures go through Fail, and CheckGraph puts the layer's index in front of the text, so
 * the first fault found ends the check and is the one reported.
 */
#include "net/graph.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zul::net {
namespace {

bool Fail(std::string* error, const std::string& text) {
  // A null error is allowed; the caller then gets only the false result.
  if (error) *error = text;
  return false;
}

bool ValidTensor(const Graph& graph, int index) {
  return index >= 0 && static_cast<size_t>(index) < graph.tensors.size();
}

bool SameShape(const TensorShape& a, const TensorShape& b) {
  return a.height == b.height && a.width == b.width && a.channels == b.channels;
}

std::string ShapeText(const TensorShape& s) {
  return std::to_string(s.height) + "x" + std::to_string(s.width) + "x" +
         std::to_string(s.channels);
}

bool RangeInValues(const Graph& graph, uint32_t offset, uint32_t count, uint64_t want) {
  // The sum is taken in 64 bits, because in 32 bits an offset of 0xFFFFFFFF plus a count of 2
  // would wrap to 1 and pass.
  return count == want && static_cast<uint64_t>(offset) + count <= graph.values.size();
}

}  // namespace

bool LayerOutputShape(const Graph& graph, const Layer& layer, TensorShape* shape,
                      std::string* error) {
  const bool binary = layer.kind == LayerKind::kAdd || layer.kind == LayerKind::kMul;
  // Add and multiply need two valid inputs; the other kinds must leave the second at exactly -1.
  // This has to come before the tensors are indexed below.
  if (!ValidTensor(graph, layer.inputs[0]) || (binary && !ValidTensor(graph, layer.inputs[1])) ||
      (!binary && layer.inputs[1] != -1) || !ValidTensor(graph, layer.output)) {
    return Fail(error, "a tensor index out of range");
  }
  const TensorShape in = graph.tensors[layer.inputs[0]];
  const TensorShape want = graph.tensors[layer.output];
  if (in.height <= 0 || in.width <= 0 || in.channels <= 0 || want.height <= 0 || want.width <= 0 ||
      want.channels <= 0) {
    return Fail(error, "an empty tensor");
  }
  // This applies to every kind, so layers without a kernel must keep the default sizes of 1.
  if (layer.kernelH <= 0 || layer.kernelW <= 0 || layer.strideH <= 0 || layer.strideW <= 0) {
    return Fail(error, "a kernel or stride below 1");
  }
  const uint64_t kernel = static_cast<uint64_t>(layer.kernelH) * layer.kernelW;
  TensorShape out = in;
  switch (layer.kind) {
    case LayerKind::kConv:
    case LayerKind::kDepthwise: {
      out.height = ConvOutputSize(layer.padding, in.height, layer.kernelH, layer.strideH);
      out.width = ConvOutputSize(layer.padding, in.width, layer.kernelW, layer.strideW);
      // A convolution's channel count can't be derived from its input, so the declared one is
      // taken and the weight and bias counts must agree with it. A 3 × 3 kernel from 16 to 8
      // channels needs 9 · 16 · 8 = 1152 weights and 8 biases; a depthwise one over 16 channels
      // needs 9 · 16 = 144 and 16.
      out.channels = layer.kind == LayerKind::kConv ? want.channels : in.channels;
      const uint64_t taps = layer.kind == LayerKind::kConv
                                ? kernel * static_cast<uint64_t>(in.channels) * out.channels
                                : kernel * in.channels;
      if (!RangeInValues(graph, layer.weights, layer.weightCount, taps) ||
          !RangeInValues(graph, layer.bias, layer.biasCount, out.channels)) {
        return Fail(error, "weights or biases that do not fit the layer");
      }
      break;
    }
    case LayerKind::kTransposeConv:
      if (layer.kernelH != layer.strideH || layer.kernelW != layer.strideW ||
          layer.padding != Padding::kSame) {
        return Fail(error, "a transposed convolution whose kernel is not its stride");
      }
      // With kernel equal to stride the blocks neither overlap nor leave gaps, so 128 rows at
      // stride 2 give exactly 256.
      out.height = in.height * layer.strideH;
      out.width = in.width * layer.strideW;
      out.channels = want.channels;
      if (!RangeInValues(graph, layer.weights, layer.weightCount,
                         kernel * static_cast<uint64_t>(in.channels) * out.channels) ||
          !RangeInValues(graph, layer.bias, layer.biasCount, out.channels)) {
        return Fail(error, "weights or biases that do not fit the layer");
      }
      break;
    case LayerKind::kAdd:
    case LayerKind::kMul: {
      const TensorShape b = graph.tensors[layer.inputs[1]];
      // Only the second input may be the 1 × 1 gate; the result keeps the first input's shape.
      const bool gate = layer.kind == LayerKind::kMul && b.height == 1 && b.width == 1 &&
                        b.channels == in.channels;
      if (!SameShape(in, b) && !gate) {
        return Fail(error, "inputs " + ShapeText(in) + " and " + ShapeText(b) + " do not match");
      }
      break;
    }
    case LayerKind::kMean:
      out.height = out.width = 1;
      break;
    case LayerKind::kResize:
      if (layer.alignCorners && layer.halfPixelCenters) {
        return Fail(error, "a resize with both alignCorners and halfPixelCenters");
      }
      // The target size exists only in the declared output tensor, so height and width match by
      // construction and only the channels can still disagree in CheckGraph.
      out.height = want.height;
      out.width = want.width;
      break;
    case LayerKind::kActivation:
      if (layer.activation == Activation::kNone) return Fail(error, "an activation of none");
      break;
    default:
      return Fail(error, "an unknown layer kind");
  }
  *shape = out;
  return true;
}

bool CheckGraph(const Graph& graph, std::string* error) {
  if (!ValidTensor(graph, graph.input) || !ValidTensor(graph, graph.output)) {
    return Fail(error, "the graph's input or output is not a tensor");
  }
  const TensorShape in = graph.tensors[graph.input];
  const TensorShape out = graph.tensors[graph.output];
  if (in.channels != 3 || out.channels != 1) {
    return Fail(error, "the input is not RGB or the output not one channel");
  }
  std::vector<bool> written(graph.tensors.size(), false);
  // The graph's input counts as written from the start, so layers may read it but none may write
  // it.
  written[graph.input] = true;
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    const Layer& layer = graph.layers[i];
    TensorShape shape;
    std::string why;
    const std::string where = "layer " + std::to_string(i) + ": ";
    if (!LayerOutputShape(graph, layer, &shape, &why)) return Fail(error, where + why);
    for (int input : layer.inputs) {
      // The -1 of an unused input is skipped. The output is marked only at the end of the loop
      // body, so a layer that reads its own output fails here.
      if (input >= 0 && !written[input]) return Fail(error, where + "reads an unwritten tensor");
    }
    if (written[layer.output]) return Fail(error, where + "writes a tensor written before");
    if (!SameShape(shape, graph.tensors[layer.output])) {
      return Fail(error, where + "makes " + ShapeText(shape) + " into a tensor of " +
                             ShapeText(graph.tensors[layer.output]));
    }
    written[layer.output] = true;
  }
  if (!written[graph.output]) return Fail(error, "no layer writes the output");
  return true;
}

}  // namespace zul::net
