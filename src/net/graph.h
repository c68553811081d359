// A person-segmentation network as the engine runs it, read from the model file at build time
// (tools/model_embed) and embedded into the plug-in: tensors of one image each (height × width ×
// channels, channels innermost, rows top-down as the model stores them) and the layers in the
// order they run, each with its activation fused in.
#pragma once

#include <cstdint>
#include <vector>

namespace zul::net {

struct TensorShape {
  int height = 0;
  int width = 0;
  int channels = 0;
};

enum class Activation : uint8_t { kNone, kRelu, kRelu6, kHardSwish, kLogistic };

enum class Padding : uint8_t { kSame, kValid };

enum class LayerKind : uint8_t {
  kConv,           // kernelH × kernelW convolution with bias
  kDepthwise,      // kernelH × kernelW depthwise convolution (one filter a channel) with bias
  kTransposeConv,  // 2 × 2 stride-2 transposed convolution with bias (the model's custom op)
  kAdd,            // inputs[0] + inputs[1], the same shape
  kMul,            // inputs[0] × inputs[1], the second the same shape or 1 × 1 × channels
  kMean,           // the mean over the whole map: 1 × 1 × channels
  kResize,         // bilinear, to the output's size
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
  Activation activation = Activation::kNone;
  bool alignCorners = false;     // kResize
  bool halfPixelCenters = false;  // kResize
  // Offsets and counts into Graph::values, in the model's own layouts: kConv and kTransposeConv
  // [out][kh][kw][in], kDepthwise [kh][kw][channel]; bias [out].
  uint32_t weights = 0;
  uint32_t weightCount = 0;
  uint32_t bias = 0;
  uint32_t biasCount = 0;
};

struct Graph {
  std::vector<TensorShape> tensors;
  std::vector<Layer> layers;
  std::vector<float> values;  // every weight and bias, as the model stores them (float16)
  int input = -1;             // height × width × 3, RGB in 0..1
  int output = -1;            // height × width × 1, the person's probability
};

}  // namespace zul::net
