// A person-segmentation network as the engine runs it, read from the model file at build time
// (tools/model_embed) and embedded into the plug-in: tensors of one image each (height × width ×
// channels, channels innermost, rows top-down as the model stores them) and the layers in the
// order they run, each with its activation fused in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zul::net {

struct TensorShape {
  int height = 0;
  int width = 0;
  int channels = 0;
};

// kHardSwish is x · relu6(x + 3) / 6, kLogistic 1 / (1 + e^-x).
enum class Activation : uint8_t { kNone, kRelu, kRelu6, kHardSwish, kLogistic };

// TensorFlow's padding rules. kSame: the output is ceil(input / stride) and the rows and columns
// the kernel reaches beyond the input are zeros, split with the extra one at the bottom/right.
// kValid: no padding, the output ceil((input - kernel + 1) / stride).
enum class Padding : uint8_t { kSame, kValid };

enum class LayerKind : uint8_t {
  kConv,           // kernelH × kernelW convolution with bias
  kDepthwise,      // kernelH × kernelW depthwise convolution (one filter a channel) with bias
  kTransposeConv,  // transposed convolution with bias, kernel = stride (2 × 2 stride 2 in the
                   // model's custom op): each input texel spreads over its own block of outputs
  kAdd,            // inputs[0] + inputs[1], the same shape
  kMul,            // inputs[0] × inputs[1], the second the same shape or 1 × 1 × channels (a
                   // squeeze-and-excite gate applied to every texel)
  kMean,           // the mean over the whole map: 1 × 1 × channels
  kResize,         // bilinear, to the output's size (alignCorners, halfPixelCenters)
  kActivation,     // an activation that could not be fused into the layer before it
};

struct Layer {
  LayerKind kind = LayerKind::kConv;
  int inputs[2] = {-1, -1};  // tensor indices; -1 when unused
  int output = -1;
  int kernelH = 1;
  int kernelW = 1;
  int strideH = 1;
  int strideW = 1;
  Padding padding = Padding::kSame;
  Activation activation = Activation::kNone;  // applied to the layer's result
  // kResize, as TensorFlow defines them: with neither, output texel i samples input i · in/out;
  // alignCorners maps the corner texels onto each other, i · (in - 1)/(out - 1);
  // halfPixelCenters samples at texel centres, (i + 0.5) · in/out - 0.5, clamped to the edge.
  bool alignCorners = false;
  bool halfPixelCenters = false;
  // Offsets and counts into Graph::values, in the model's own layouts: kConv and kTransposeConv
  // [out][kh][kw][in], kDepthwise [kh][kw][channel]; bias [out]. For kTransposeConv, input
  // texel (y, x) gives output texel (y · strideH + kh, x · strideW + kw) the tap [out][kh][kw].
  uint32_t weights = 0;
  uint32_t weightCount = 0;
  uint32_t bias = 0;
  uint32_t biasCount = 0;
  const char* name = "";  // the model's name for the layer's result ("conv2d_3"), for messages
};

struct Graph {
  std::vector<TensorShape> tensors;
  std::vector<Layer> layers;
  std::vector<float> values;  // every weight and bias, as the model stores them (float16)
  int input = -1;             // height × width × 3, RGB in 0..1
  int output = -1;            // height × width × 1, the person's probability
};

// The output size of a convolution or pooling along one axis.
inline int ConvOutputSize(Padding padding, int input, int kernel, int stride) {
  if (padding == Padding::kSame) return (input + stride - 1) / stride;
  return (input - kernel + stride) / stride;
}

// The zero rows (or columns) before the input along one axis: output texel i reads input
// texels i · stride - before ... i · stride - before + kernel - 1. With kSame the rest of the
// padding, the larger half, comes after (at the bottom or right).
inline int PaddingBefore(Padding padding, int input, int kernel, int stride) {
  if (padding == Padding::kValid) return 0;
  const int output = ConvOutputSize(padding, input, kernel, stride);
  const int total = (output - 1) * stride + kernel - input;
  return total > 0 ? total / 2 : 0;
}

// The shape a layer makes from its inputs; false when the layer does not fit its inputs (a
// channel count, a kernel, a broadcast, a tensor index or a weight range out of place).
bool LayerOutputShape(const Graph& graph, const Layer& layer, TensorShape* shape,
                      std::string* error);

// Checks the whole graph: every layer's output tensor has the shape LayerOutputShape gives,
// each tensor is written once before it is read, the input is RGB and the output one channel.
// A graph that passes can be run without reading outside any tensor or of `values`.
bool CheckGraph(const Graph& graph, std::string* error);

}  // namespace zul::net
