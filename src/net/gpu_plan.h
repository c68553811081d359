// How the GPU engine runs a graph, worked out without GL: the passes in order, the texture each
// tensor lives in, the weights packed into one atlas, and what a frame costs.
//
// Layout of a tensor of height H, width W and C channels: one RGBA16F texture of W · G by H
// texels, G = ceil(C / 4) channel groups side by side as tiles of W × H (group g at columns
// g·W ... g·W + W - 1), texture row y = the model's row y (top-down), except the graph's output,
// whose rows are written bottom-up as GL stores a picture. A fragment of a pass computes one
// texel: four channels at one place. Tiles keep a kernel's neighbours in one tile, so padding
// is a clamp per axis and a resize works on whole rows; the 1 × 1 tensors of the gates are G × 1.
//
// The weight atlas: each layer with weights owns rows weightRow ... weightRow + G_out - 1, one
// row per output channel group, of four-weight columns, two columns packed as float16 pairs
// into one RGBA32UI texel (column c in texel c / 2, components 2(c % 2) and 2(c % 2) + 1,
// read with texelFetch and unpackHalf2x16): a mat4 of weights is two fetches.
//  - kConv, kTransposeConv: tap t, input group i, input lane j at column (t·G_in + i)·4 + j
//    holds the four output channels' weights of input channel 4i + j, so that the inner loop
//    is mat4(four texels) × input texel; the bias after the last tap.
//  - kDepthwise: tap t at column t holds the group's four filters, the bias at column taps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/graph.h"
#include "net/segmenter.h"

namespace zul::net {

inline int ChannelGroups(int channels) {
  return (channels + 3) / 4;
}

enum class PassKind : uint8_t {
  kInput,  // the picture's region resized to the model's input
  kConv,   // also the gates' 1 × 1 convolutions on the means, where not fused
  kDepthwise,
  kTransposeConv,
  kAdd,
  kMul,        // same shape
  kMulGate,    // by a 1 × 1 × C gate, read once per texel
  kMeanRows,   // first level of a mean: the sum of each row, into the pass's scratch
  kMeanTotal,  // second level: the sum of the row sums over the map's size
  kGate,       // second level of a mean and the one or two 1 × 1 convolutions of a gate on it
  kResize,
  kActivation,
};

// Layers fused into one pass:
//  - a squeeze-and-excite gate: the mean's second level and the gate's convolutions (kGate);
//  - a multiply by a gate into the convolution or resize that reads it: the input texels are
//    multiplied by the gate as they are read (`gate`), and, where the product's sum with
//    another tensor is what the convolution reads, that tensor added to them (`addend`);
//  - a sum into the pass that makes one of its terms, where that term has no other reader:
//    the other term is added to the activated result (`residual`); where the term has other
//    readers, the pass writes both the term and the sum (a second colour attachment,
//    `sumOutput` = the term + `sumWith`).
// Tensors that only live inside a pass are never made (PassPlan::output is the last one).
struct PassPlan {
  PassKind kind = PassKind::kInput;
  std::vector<int> layers;   // the graph layers it computes, in order (none: kInput, kMeanRows)
  int layer = -1;            // the layer whose kind, kernel and activation the pass runs
  int inputs[2] = {-1, -1};  // tensor indices; kMeanTotal and kGate read the pass before's
  int gate = -1;             // tensor: 1 × 1 × C multiplying the input as read
  int addend = -1;           // tensor: added to the gated input as read
  int residual = -1;         // tensor: added to the result
  int output = -1;           // tensor index; -1: the pass's scratch (kMeanRows)
  int sumOutput = -1;        // tensor: output + sumWith, written beside the output
  int sumWith = -1;
  int weightRow = 0;     // first atlas row of the layer's weights
  int weightRow2 = 0;    // kGate with two convolutions: the second's
  int hiddenGroups = 0;  // kGate with two convolutions: the first's output groups
  int targetWidth = 0;   // texels of what the pass writes
  int targetHeight = 0;
  bool flipOutput = false;  // writes the graph's output, bottom-up
  // Per frame, as the pass's fragments do them (padding lanes included).
  uint64_t texelFetches = 0;
  uint64_t multiplyAdds = 0;
};

// The largest channel groups a gate pass holds (its mean in registers).
constexpr int kGateMaxGroups = 32;

struct NetworkPlan {
  std::vector<PassPlan> passes;
  int atlasWidth = 0;
  int atlasHeight = 0;
  std::vector<uint32_t> atlas;  // atlasWidth × atlasHeight RGBA32UI texels, row by row
};

// The texture size of a tensor in the layout above.
inline int TensorTextureWidth(const TensorShape& s) {
  return s.width * ChannelGroups(s.channels);
}

// Plans `graph`; false, with `error` set, when it does not pass CheckGraph or has a layer the
// engine cannot run.
// `fuse` false: one pass per layer (and two per mean), for comparison.
bool PlanNetwork(const Graph& graph, NetworkPlan* plan, std::string* error, bool fuse = true);

// What one frame of a model costs on the GPU: passes drawn, texel fetches and multiply-adds
// done by the fragments (padding lanes included, as the GPU does them).
struct NetworkCounts {
  int passes = 0;
  uint64_t texelFetches = 0;
  uint64_t multiplyAdds = 0;
};
NetworkCounts CountNetwork(const NetworkPlan& plan);
NetworkCounts CountNetwork(ModelId model);  // the embedded model's plan

}  // namespace zul::net
