/*
 * Turns a checked layer graph into an ordered list of GPU passes, one packed weight atlas and the
 * cost of a frame, with no GL calls. Weights are placed first, so that each pass can name its
 * atlas rows. The layers are then walked in graph order: each one not yet taken opens a pass,
 * which may absorb later layers and mark them done. Absorbed work runs at the place of the layer
 * that opened the pass, so whatever else it reads must come from an earlier layer. Costs are
 * worked out per pass once its final shape is settled, and counting a network only sums them.
 */
#include "net/gpu_plan.h"

#include <algorithm>

#include "net/half.h"
#include "net/models.h"

namespace zul::net {
namespace {

// Lets a caller store the message and return false in one statement; a null `error` drops the
// message.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// One fragment runs per texel, so this scales the per-fragment costs below. A 10 × 20 map of 6
// channels has 2 groups, hence 10 · 40 = 400 texels. Both factors are widened before the product.
uint64_t Texels(const TensorShape& s) {
  return static_cast<uint64_t>(s.height) * static_cast<uint64_t>(TensorTextureWidth(s));
}

// Decides who owns atlas rows. Row assignment and packing in PlanNetwork both ask it, so a kind
// added here gets its rows and its data together.
bool HasWeights(LayerKind kind) {
  return kind == LayerKind::kConv || kind == LayerKind::kDepthwise ||
         kind == LayerKind::kTransposeConv;
}

// Columns of a layer's atlas rows: its taps (by input group and lane for a full convolution)
// and the bias.
int AtlasColumns(const Graph& graph, const Layer& layer) {
  // A 3 × 3 convolution over 6 channels needs 9 · 2 · 4 + 1 = 73 columns; a 3 × 3 depthwise layer
  // needs 10.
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
  // `row` counts output groups from the layer's first row and `lane` is the output channel within
  // its group. Each column is four floats, hence the factor 4.
  auto at = [&](int row, int column, int lane) -> float& {
    return (*atlas)[(static_cast<size_t>(weightRow + row) * atlasWidth + column) * 4 + lane];
  };
  const float* w = graph.values.data() + layer.weights;
  const float* b = graph.values.data() + layer.bias;
  // A depthwise layer stores one filter per channel, so the group's four filters share a column
  // and no input lane is needed.
  if (layer.kind == LayerKind::kDepthwise) {  // [kh][kw][channel]
    for (int t = 0; t < taps; ++t) {
      for (int c = 0; c < outChannels; ++c) at(c / 4, t, c % 4) = w[t * outChannels + c];
    }
    for (int c = 0; c < outChannels; ++c) at(c / 4, taps, c % 4) = b[c];
    return;
  }
  // With 6 < inChannels <= 8, so 2 input groups, the weight of output 5, tap 2, input 6 goes to
  // row 1, column (2 · 2 + 1) · 4 + 2 = 22, lane 1. Lanes beyond the real channel counts are not
  // written and stay zero, so padding channels add nothing to a result.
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

namespace {

// Who reads each tensor: the layers that take it as an input, in order.
std::vector<std::vector<int>> Readers(const Graph& graph) {
  // A layer that takes one tensor twice is listed twice, so that tensor does not pass for one with
  // a single reader.
  std::vector<std::vector<int>> readers(graph.tensors.size());
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    for (int in : graph.layers[i].inputs) {
      if (in >= 0) readers[static_cast<size_t>(in)].push_back(static_cast<int>(i));
    }
  }
  return readers;
}

// Tells whether a layer is a plain matrix product on a 1 × 1 map, the only form a gate pass can
// absorb.
bool IsPointConvOnVector(const Graph& graph, const Layer& layer) {
  const TensorShape& in = graph.tensors[static_cast<size_t>(layer.inputs[0])];
  return layer.kind == LayerKind::kConv && layer.kernelH == 1 && layer.kernelW == 1 &&
         in.height == 1 && in.width == 1;
}

}  // namespace

// The old plan is cleared only after the graph passes its check. A failure further on, at a layer
// kind with no pass, leaves a partly filled plan behind, so use the result only when this returns
// true.
bool PlanNetwork(const Graph& graph, NetworkPlan* plan, std::string* error, bool fuse) {
  if (!CheckGraph(graph, error)) return false;
  *plan = NetworkPlan{};
  // Atlas rows first, so that the packing knows the width.
  std::vector<int> weightRows(graph.layers.size(), 0);
  int rows = 0;
  // Width and height both start from at least 1, so a graph without weights still gets a one-texel
  // atlas of zeros.
  int width = 1;
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    const Layer& layer = graph.layers[i];
    if (!HasWeights(layer.kind)) continue;
    weightRows[i] = rows;
    rows += ChannelGroups(graph.tensors[static_cast<size_t>(layer.output)].channels);
    width = std::max(width, AtlasColumns(graph, layer));
  }
  // Laid out as four-float columns first, then packed two columns to an RGBA32UI texel.
  const int height = std::max(rows, 1);
  std::vector<float> columns(static_cast<size_t>(width) * height * 4, 0.0f);
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    if (HasWeights(graph.layers[i].kind)) {
      PackLayer(graph, graph.layers[i], weightRows[i], width, &columns);
    }
  }
  // Rounded up, as two columns share a texel: 73 columns take 37 texels, and the second half of
  // the last one stays zero.
  plan->atlasWidth = (width + 1) / 2;
  plan->atlasHeight = height;
  plan->atlas.assign(static_cast<size_t>(plan->atlasWidth) * height * 4, 0u);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const float* v = &columns[(static_cast<size_t>(r) * width + c) * 4];
      // Column 5 lands in texel 2, components 2 and 3. Lanes 0 and 1 share the first word and
      // lanes 2 and 3 the second, the lower lane in the low 16 bits.
      uint32_t* t = &plan->atlas[(static_cast<size_t>(r) * plan->atlasWidth + c / 2) * 4 +
                                 static_cast<size_t>(c % 2) * 2];
      t[0] = FloatToHalf(v[0]) | static_cast<uint32_t>(FloatToHalf(v[1])) << 16;
      t[1] = FloatToHalf(v[2]) | static_cast<uint32_t>(FloatToHalf(v[3])) << 16;
    }
  }

  const std::vector<std::vector<int>> readers = Readers(graph);
  // A tensor that no layer writes keeps -1, which is below every layer index, so the order tests
  // below count the graph's input as already made.
  std::vector<int> producer(graph.tensors.size(), -1);
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    producer[static_cast<size_t>(graph.layers[i].output)] = static_cast<int>(i);
  }
  // The one layer reading `tensor`, when it has exactly one and is not the graph's output.
  auto soleReader = [&](int tensor) {
    // Absorbing a tensor's reader means the tensor is never written, which is only right if nobody
    // else needs it. With `fuse` false this gives -1 for every tensor, which turns off each fusion
    // that asks it.
    const std::vector<int>& r = readers[static_cast<size_t>(tensor)];
    return fuse && r.size() == 1 && tensor != graph.output ? r[0] : -1;
  };
  std::vector<bool> done(graph.layers.size(), false);

  const TensorShape& inShape = graph.tensors[static_cast<size_t>(graph.input)];
  PassPlan input;
  input.kind = PassKind::kInput;
  input.output = graph.input;
  input.targetWidth = TensorTextureWidth(inShape);
  input.targetHeight = inShape.height;
  input.texelFetches = Texels(inShape);
  plan->passes.push_back(input);

  for (size_t i = 0; i < graph.layers.size(); ++i) {
    // An earlier pass has already absorbed this layer.
    if (done[i]) continue;
    const Layer& layer = graph.layers[i];
    const TensorShape& in = graph.tensors[static_cast<size_t>(layer.inputs[0])];
    const uint64_t inGroups = static_cast<uint64_t>(ChannelGroups(in.channels));
    PassPlan pass;
    pass.layer = static_cast<int>(i);
    pass.layers = {static_cast<int>(i)};
    pass.inputs[0] = layer.inputs[0];
    pass.inputs[1] = layer.inputs[1];
    pass.weightRow = weightRows[i];
    // Moves forward with each absorbed layer whose result replaces the pass's output; the output
    // tensor and its size are taken from it at the end.
    int last = static_cast<int>(i);  // the layer whose output the pass writes
    switch (layer.kind) {
      case LayerKind::kConv:
        pass.kind = PassKind::kConv;
        break;
      case LayerKind::kDepthwise:
        pass.kind = PassKind::kDepthwise;
        break;
      case LayerKind::kTransposeConv:
        pass.kind = PassKind::kTransposeConv;
        break;
      case LayerKind::kAdd:
        pass.kind = PassKind::kAdd;
        break;
      case LayerKind::kMul: {
        const TensorShape& b = graph.tensors[static_cast<size_t>(layer.inputs[1])];
        // Two 1 × 1 factors have the same shape and stay an ordinary product; only a larger map
        // times a 1 × 1 tensor counts as gated.
        const bool byGate = b.height == 1 && b.width == 1 && (in.height != 1 || in.width != 1);
        pass.kind = byGate ? PassKind::kMulGate : PassKind::kMul;
        const int conv = byGate ? soleReader(layer.output) : -1;
        // The convolution can move up to the multiply's place because the product is the only
        // tensor it waits for. From here the pass has the convolution's kind, so the gated-product
        // step further down skips it, while a sum can still be added.
        if (conv >= 0 && graph.layers[static_cast<size_t>(conv)].kind == LayerKind::kConv) {
          // The multiply into the convolution: it reads the product's factors.
          pass.kind = PassKind::kConv;
          pass.layer = conv;
          pass.layers.push_back(conv);
          pass.inputs[1] = -1;
          pass.gate = layer.inputs[1];
          pass.weightRow = weightRows[static_cast<size_t>(conv)];
          done[static_cast<size_t>(conv)] = true;
          last = conv;
        }
        break;
      }
      case LayerKind::kMean: {
        // This pass must stay directly ahead of the one that totals it, since that one reads the
        // scratch of the pass before. It leaves `layers` empty, so the mean is not counted as
        // computed twice.
        PassPlan rowsPass;
        rowsPass.kind = PassKind::kMeanRows;
        rowsPass.inputs[0] = layer.inputs[0];
        rowsPass.targetWidth = static_cast<int>(inGroups);
        rowsPass.targetHeight = in.height;
        rowsPass.texelFetches = Texels(in);
        plan->passes.push_back(rowsPass);
        pass.kind = PassKind::kMeanTotal;
        pass.inputs[0] = layer.inputs[0];
        // The gate's one or two convolutions on the mean, in the same pass.
        const int fc1 = soleReader(layer.output);
        // The group limit applies to the vector held while the next one is computed: here the
        // mean, and below the first convolution's output. A mean of more than 32 groups, that is
        // over 128 channels, keeps its own pass and its convolution gets a separate one.
        if (fc1 >= 0 && IsPointConvOnVector(graph, graph.layers[static_cast<size_t>(fc1)]) &&
            static_cast<int>(inGroups) <= kGateMaxGroups) {
          pass.kind = PassKind::kGate;
          pass.layer = fc1;
          pass.layers.push_back(fc1);
          pass.weightRow = weightRows[static_cast<size_t>(fc1)];
          done[static_cast<size_t>(fc1)] = true;
          last = fc1;
          const Layer& first = graph.layers[static_cast<size_t>(fc1)];
          const int fc2 = soleReader(first.output);
          const int hidden =
              ChannelGroups(graph.tensors[static_cast<size_t>(first.output)].channels);
          if (fc2 >= 0 && IsPointConvOnVector(graph, graph.layers[static_cast<size_t>(fc2)]) &&
              hidden <= kGateMaxGroups) {
            // `layer` moves on to the second convolution, while `weightRow` stays with the first
            // and `weightRow2` takes the second's rows.
            pass.layer = fc2;
            pass.layers.push_back(fc2);
            pass.hiddenGroups = hidden;
            pass.weightRow2 = weightRows[static_cast<size_t>(fc2)];
            done[static_cast<size_t>(fc2)] = true;
            last = fc2;
          }
        }
        break;
      }
      case LayerKind::kResize:
        pass.kind = PassKind::kResize;
        break;
      case LayerKind::kActivation:
        pass.kind = PassKind::kActivation;
        break;
      default:
        return Fail(error, "a layer the GPU engine cannot run");
    }
    // A sum of this pass's result and a tensor made before it: added in this pass.
    auto fuseResidual = [&] {
      // Takes at most one sum. For an add at layer 9 of the results of layers 5 and 8, the pass
      // opened at 5 refuses, since 8 is not made yet; the pass opened at 8 accepts, with layer 5's
      // result as `residual`. A sum with an activation of its own is refused, as the pass would
      // have to apply it after adding.
      const bool canAdd = pass.kind == PassKind::kConv || pass.kind == PassKind::kDepthwise ||
                          pass.kind == PassKind::kMulGate;
      const int made = graph.layers[static_cast<size_t>(last)].output;
      const int add = canAdd && pass.residual < 0 ? soleReader(made) : -1;
      if (add < 0) return;
      const Layer& sum = graph.layers[static_cast<size_t>(add)];
      const int other = sum.inputs[0] == made ? sum.inputs[1] : sum.inputs[0];
      const int otherMaker = producer[static_cast<size_t>(other)];
      if (sum.kind == LayerKind::kAdd && sum.activation == Activation::kNone &&
          otherMaker < static_cast<int>(i) && other != made) {
        pass.residual = other;
        pass.layers.push_back(add);
        done[static_cast<size_t>(add)] = true;
        last = add;
      }
    };
    fuseResidual();
    // A product by a gate (and its sum with another tensor) that only a convolution or a resize
    // reads: made as that layer reads its input.
    if (pass.kind == PassKind::kMulGate) {
      // A convolution is found here only when a sum was absorbed in between, because one reading
      // the product directly was fused in the multiply case above.
      const int made = graph.layers[static_cast<size_t>(last)].output;
      const int reader = soleReader(made);
      const Layer* next = reader >= 0 ? &graph.layers[static_cast<size_t>(reader)] : nullptr;
      const bool conv = next != nullptr && next->kind == LayerKind::kConv;
      const bool resize = next != nullptr && next->kind == LayerKind::kResize &&
                          pass.residual < 0 && next->activation == Activation::kNone;
      if (conv || resize) {
        pass.kind = conv ? PassKind::kConv : PassKind::kResize;
        pass.layer = reader;
        pass.layers.push_back(reader);
        pass.gate = layer.inputs[1];
        pass.inputs[1] = -1;
        // The sum now happens before the reader's kernel instead of after the pass's own result,
        // so its tensor changes role. That frees `residual`, and the second fuseResidual call can
        // take a sum that follows the convolution; for a resize the call does nothing.
        pass.addend = pass.residual;
        pass.residual = -1;
        pass.weightRow = weightRows[static_cast<size_t>(reader)];
        done[static_cast<size_t>(reader)] = true;
        last = reader;
        fuseResidual();
      }
    }
    // A sum of the result, which others read too, and a tensor made before: written beside it.
    if (fuse && pass.residual < 0 &&
        (pass.kind == PassKind::kConv || pass.kind == PassKind::kDepthwise ||
         pass.kind == PassKind::kTransposeConv)) {
      // Transposed convolutions come here even when the sum is the only reader, since fuseResidual
      // does not take them. The first sum that fits is used and the others stay separate passes.
      // Neither tensor may be the graph's output: `flipOutput` is a single flag for the pass, set
      // from `output` alone.
      const int made = graph.layers[static_cast<size_t>(last)].output;
      for (int reader : readers[static_cast<size_t>(made)]) {
        const Layer& sum = graph.layers[static_cast<size_t>(reader)];
        if (sum.kind != LayerKind::kAdd || sum.activation != Activation::kNone ||
            made == graph.output || sum.output == graph.output ||
            done[static_cast<size_t>(reader)]) {
          continue;
        }
        const int other = sum.inputs[0] == made ? sum.inputs[1] : sum.inputs[0];
        // Skips a tensor added to itself, and a partner that does not exist yet when this pass
        // runs.
        if (other == made || producer[static_cast<size_t>(other)] >= static_cast<int>(i)) continue;
        // `last` is left alone on purpose of the layout: the pass's `output` remains the term, and
        // the sum goes to `sumOutput`.
        pass.sumOutput = sum.output;
        pass.sumWith = other;
        pass.layers.push_back(reader);
        done[static_cast<size_t>(reader)] = true;
        break;
      }
    }
    done[i] = true;

    // The kernel and input groups come from the layer the pass finally runs. After a fusion that
    // layer's own input may be a tensor that is never made, but its shape still gives the right
    // group count.
    const Layer& run = graph.layers[static_cast<size_t>(pass.layer)];
    const TensorShape& runIn = graph.tensors[static_cast<size_t>(
        pass.kind == PassKind::kGate ? layer.inputs[0] : run.inputs[0])];
    const uint64_t runInGroups = static_cast<uint64_t>(ChannelGroups(runIn.channels));
    pass.output = graph.layers[static_cast<size_t>(last)].output;  // the term, with sumOutput
    const TensorShape& out = graph.tensors[static_cast<size_t>(pass.output)];
    pass.targetWidth = TensorTextureWidth(out);
    pass.targetHeight = out.height;
    pass.flipOutput = pass.output == graph.output;
    const uint64_t outTexels = Texels(out);
    const uint64_t taps = static_cast<uint64_t>(run.kernelH) * run.kernelW;
    const uint64_t gateFetches = (pass.gate >= 0 ? 1 : 0) + (pass.addend >= 0 ? 1 : 0);
    switch (pass.kind) {
      case PassKind::kConv:
        // Per tap and input group: one input texel, two atlas texels for the 4 × 4 weights, and
        // one more each for a gate and an addend; then one for the bias. A plain 3 × 3 kernel over
        // 2 groups costs 9 · 2 · 3 + 1 = 55 fetches and 9 · 2 · 16 = 288 multiply-adds per texel.
        pass.texelFetches = outTexels * (taps * runInGroups * (3 + gateFetches) + 1);
        pass.multiplyAdds = outTexels * taps * runInGroups * 16;
        break;
      case PassKind::kDepthwise:
        // The taps and the bias are taps + 1 columns, two to a texel, rounded up: 9 taps read 9
        // input texels and 5 atlas texels, 14 in all.
        pass.texelFetches = outTexels * (taps + (taps + 2) / 2);
        pass.multiplyAdds = outTexels * taps * 4;
        break;
      case PassKind::kTransposeConv:
        // Counted as one tap per output texel, so the kernel size does not enter.
        pass.texelFetches = outTexels * (runInGroups * 3 + 1);
        pass.multiplyAdds = outTexels * runInGroups * 16;
        break;
      case PassKind::kMeanTotal:
        // Each of the `inGroups` output texels adds up one row sum per row of the map.
        pass.texelFetches = inGroups * static_cast<uint64_t>(in.height);
        break;
      case PassKind::kGate: {
        // Each fragment: the whole mean, the hidden layer (when two), its own outputs.
        const uint64_t hidden = static_cast<uint64_t>(pass.hiddenGroups);
        // With a second convolution each fragment must first compute every hidden group, as its
        // own output depends on all of them; with one convolution it computes just its own group.
        const uint64_t firstOut = hidden > 0 ? hidden : 1;
        uint64_t perFragment =
            inGroups * static_cast<uint64_t>(in.height) + firstOut * (inGroups * 4 + 1);
        uint64_t macs = firstOut * inGroups * 16;
        if (hidden > 0) {
          perFragment += hidden * 2 + 1;
          macs += hidden * 16;
        }
        pass.texelFetches = outTexels * perFragment;
        pass.multiplyAdds = outTexels * macs;
        break;
      }
      case PassKind::kResize:
        // Four samples of the input, plus one fetch of the gate for the whole texel rather than
        // one per sample.
        pass.texelFetches = outTexels * (4 + gateFetches);
        break;
      case PassKind::kActivation:
        pass.texelFetches = outTexels;
        break;
      default:  // add, mul
        pass.texelFetches = outTexels * 2;
        break;
    }
    if (pass.residual >= 0) pass.texelFetches += outTexels;
    if (pass.sumWith >= 0) pass.texelFetches += outTexels;
    plan->passes.push_back(pass);
  }
  return true;
}

// The input pass and the row-sum passes of the means are included, so the pass count can exceed
// the number of layers.
NetworkCounts CountNetwork(const NetworkPlan& plan) {
  NetworkCounts counts;
  for (const PassPlan& pass : plan.passes) {
    ++counts.passes;
    counts.texelFetches += pass.texelFetches;
    counts.multiplyAdds += pass.multiplyAdds;
  }
  return counts;
}

// Plans with fusion on, as is the default. If planning fails the counts are all zero and the
// reason is dropped.
NetworkCounts CountNetwork(ModelId model) {
  NetworkPlan plan;
  if (!PlanNetwork(ModelGraph(model), &plan, nullptr)) return {};
  return CountNetwork(plan);
}

}  // namespace zul::net
