/*
 * Runs a network graph on the CPU with plain loops, and resamples pictures and maps with bilinear
 * filtering. RunReference checks the graph, copies the input into the run, then hands the layers
 * in list order to RunReferenceLayer, which picks a kernel by layer kind. The kernels meet only in
 * the run's tensors: the convolutions take weights and biases from graph.values at the layer's
 * offsets, and results pass through Activate. PrepareInput and ResizeMap need no graph and share
 * LinearTap, while resize layers sample by ResizeTap.
 */
#include "net/reference.h"

#include <algorithm>
#include <cmath>

#include "net/half.h"

namespace zul::net {
namespace {

float Float(int v) {
  return static_cast<float>(v);
}

// The cast comes first so that the whole product is computed in size_t, not int.
size_t Elements(const TensorShape& s) {
  return static_cast<size_t>(s.height) * s.width * s.channels;
}

// Gathers per output value: starts from the bias and adds the taps that land inside the input.
// Plain weights lie as [out][ky][kx][in], depthwise ones as [ky][kx][channel].
void Conv(const Graph& g, const Layer& l, const std::vector<float>& in, std::vector<float>* out) {
  const TensorShape is = g.tensors[l.inputs[0]];
  const TensorShape os = g.tensors[l.output];
  const bool depthwise = l.kind == LayerKind::kDepthwise;
  // Only the padding before the input matters here; what lies after it falls out of the bounds
  // tests below. A 5-tap kernel at stride 2 on 6 rows has top = 1, so output row 0 starts at input
  // row -1.
  const int top = PaddingBefore(l.padding, is.height, l.kernelH, l.strideH);
  const int left = PaddingBefore(l.padding, is.width, l.kernelW, l.strideW);
  const float* w = g.values.data() + l.weights;
  const float* bias = g.values.data() + l.bias;
  const int c = is.channels;
  for (int oy = 0; oy < os.height; ++oy) {
    for (int ox = 0; ox < os.width; ++ox) {
      float* o = out->data() + (static_cast<size_t>(oy) * os.width + ox) * os.channels;
      for (int oc = 0; oc < os.channels; ++oc) {
        float acc = bias[oc];
        for (int ky = 0; ky < l.kernelH; ++ky) {
          const int iy = oy * l.strideH + ky - top;
          // Skipping a tap outside the input equals padding with zeros. The sum is not rescaled
          // for the missing taps.
          if (iy < 0 || iy >= is.height) continue;
          for (int kx = 0; kx < l.kernelW; ++kx) {
            const int ix = ox * l.strideW + kx - left;
            if (ix < 0 || ix >= is.width) continue;
            const float* px = in.data() + (static_cast<size_t>(iy) * is.width + ix) * c;
            if (depthwise) {
              // The output channel also indexes the input texel, so a depthwise layer cannot have
              // more output channels than input channels.
              acc += px[oc] * w[(static_cast<size_t>(ky) * l.kernelW + kx) * c + oc];
            } else {
              const float* tap =
                  w + ((static_cast<size_t>(oc) * l.kernelH + ky) * l.kernelW + kx) * c;
              for (int i = 0; i < c; ++i) acc += px[i] * tap[i];
            }
          }
        }
        o[oc] = Activate(l.activation, acc);
      }
    }
  }
}

// Kernel = stride: input texel (y, x) alone makes the block of outputs (y · sh + ky, x · sw + kx),
// tap [out][ky][kx][in].
void TransposeConv(const Graph& g, const Layer& l, const std::vector<float>& in,
                   std::vector<float>* out) {
  const TensorShape is = g.tensors[l.inputs[0]];
  const TensorShape os = g.tensors[l.output];
  const float* w = g.values.data() + l.weights;
  const float* bias = g.values.data() + l.bias;
  const int c = is.channels;
  for (int oy = 0; oy < os.height; ++oy) {
    for (int ox = 0; ox < os.width; ++ox) {
      // Since kernel equals stride, the division finds the one input row and the remainder the
      // tap: at stride 2, output row 3 comes from input row 1, ky 1. The output may be at most
      // input size times stride, or iy would pass the last row.
      const int iy = oy / l.strideH, ky = oy % l.strideH;
      const int ix = ox / l.strideW, kx = ox % l.strideW;
      const float* px = in.data() + (static_cast<size_t>(iy) * is.width + ix) * c;
      float* o = out->data() + (static_cast<size_t>(oy) * os.width + ox) * os.channels;
      for (int oc = 0; oc < os.channels; ++oc) {
        const float* tap = w + ((static_cast<size_t>(oc) * l.kernelH + ky) * l.kernelW + kx) * c;
        float acc = bias[oc];
        for (int i = 0; i < c; ++i) acc += px[i] * tap[i];
        o[oc] = Activate(l.activation, acc);
      }
    }
  }
}

// Where output texel i of `out` samples an axis of `in` texels, as TensorFlow's bilinear resize
// defines it: the two texels around it (clamped to the edge) and the weight of the second.
struct Tap {
  int lo;
  int hi;
  float t;
};

// Maps i to a source position s, then splits it into a texel pair and a fraction. alignCorners
// wins if both flags are set. From 2 texels to 4 with half-pixel centres, i = 1 gives s = 1.5 ·
// 0.5 - 0.5 = 0.25: texels 0 and 1, weight 0.25.
Tap ResizeTap(const Layer& l, int i, int in, int out) {
  float s = 0;
  if (l.alignCorners) {
    // A single output texel has no span to divide by, so it samples texel 0.
    s = out > 1 ? Float(i) * (Float(in - 1) / Float(out - 1)) : 0.0f;
  } else if (l.halfPixelCenters) {
    s = (Float(i) + 0.5f) * (Float(in) / Float(out)) - 0.5f;
  } else {
    s = Float(i) * (Float(in) / Float(out));
  }
  // Floor, not truncation: s = -0.25 must give lo = -1, so that both ends clamp to texel 0 and the
  // weight 0.75 has no effect. Truncating would pair texels 0 and 1 with a negative weight.
  const float f = std::floor(s);
  const int lo = static_cast<int>(f);
  return {std::clamp(lo, 0, in - 1), std::clamp(lo + 1, 0, in - 1), s - f};
}

void Resize(const Graph& g, const Layer& l, const std::vector<float>& in, std::vector<float>* out) {
  const TensorShape is = g.tensors[l.inputs[0]];
  const TensorShape os = g.tensors[l.output];
  const int c = is.channels;
  for (int oy = 0; oy < os.height; ++oy) {
    const Tap ty = ResizeTap(l, oy, is.height, os.height);
    for (int ox = 0; ox < os.width; ++ox) {
      const Tap tx = ResizeTap(l, ox, is.width, os.width);
      const auto at = [&](int y, int x) {
        return in.data() + (static_cast<size_t>(y) * is.width + x) * c;
      };
      // a and b are the left and right texels of the upper row, d and e those of the lower; c is
      // already the channel count.
      const float *a = at(ty.lo, tx.lo), *b = at(ty.lo, tx.hi);
      const float *d = at(ty.hi, tx.lo), *e = at(ty.hi, tx.hi);
      float* o = out->data() + (static_cast<size_t>(oy) * os.width + ox) * c;
      for (int k = 0; k < c; ++k) {
        const float top = a[k] + (b[k] - a[k]) * tx.t;
        const float bottom = d[k] + (e[k] - d[k]) * tx.t;
        o[k] = Activate(l.activation, top + (bottom - top) * ty.t);
      }
    }
  }
}

void Mean(const Graph& g, const Layer& l, const std::vector<float>& in, std::vector<float>* out) {
  const TensorShape is = g.tensors[l.inputs[0]];
  const size_t texels = static_cast<size_t>(is.height) * is.width;
  for (int k = 0; k < is.channels; ++k) {
    // Summed in double so that rounding does not build up over a large map; only the final mean is
    // narrowed to float.
    double sum = 0;
    for (size_t t = 0; t < texels; ++t) sum += in[t * is.channels + k];
    (*out)[k] = Activate(l.activation, static_cast<float>(sum / static_cast<double>(texels)));
  }
}

void Elementwise(const Graph& g, const Layer& l, const std::vector<float>& a,
                 const std::vector<float>& b, std::vector<float>* out) {
  const TensorShape bs = g.tensors[l.inputs[1]];
  const size_t n = out->size();
  // Only the second input is broadcast. If the output is itself 1 × 1 the sizes match and the
  // plain path serves. For a 2 × 2 × 2 output and a two-value gate, i = 5 takes b[1], because
  // channels are innermost.
  const bool gate = bs.height == 1 && bs.width == 1 && n != b.size();
  const size_t c = static_cast<size_t>(bs.channels);
  for (size_t i = 0; i < n; ++i) {
    const float y = gate ? b[i % c] : b[i];
    (*out)[i] = Activate(l.activation, l.kind == LayerKind::kAdd ? a[i] + y : a[i] * y);
  }
}

// GL's linear filter along one axis: texel centres at i + 0.5, `u` in texels, clamped to the
// edge. A coordinate that is not finite (a region of NaNs) samples the first texel.
Tap LinearTap(float u, int n) {
  // The clamp precedes the conversion to int, which is undefined for floats beyond int's range.
  // The limits -1 and n lie just outside the map, so there both taps clamp to the same edge texel.
  const float s = std::isfinite(u) ? std::clamp(u - 0.5f, -1.0f, Float(n)) : 0.0f;
  const float f = std::floor(s);
  const int lo = static_cast<int>(f);
  return {std::clamp(lo, 0, n - 1), std::clamp(lo + 1, 0, n - 1), s - f};
}

}  // namespace

float Activate(Activation activation, float x) {
  switch (activation) {
    case Activation::kRelu:
      return std::max(x, 0.0f);
    case Activation::kRelu6:
      return std::min(std::max(x, 0.0f), 6.0f);
    case Activation::kHardSwish:
      // Zero up to -3 and x itself from 3 on; between them x = 1 gives 1 · 4 / 6 = 0.667.
      return x * std::min(std::max(x + 3.0f, 0.0f), 6.0f) / 6.0f;
    case Activation::kLogistic:
      return 1.0f / (1.0f + std::exp(-x));
    case Activation::kNone:
    default:
      return x;
  }
}

void RunReferenceLayer(const Graph& graph, const Layer& layer, ReferenceRun* run) {
  std::vector<float>& out = run->tensors[layer.output];
  // Sizes the output before the kernels write through raw pointers. This also wipes it, so a layer
  // must not write to one of its own inputs. run->tensors itself must already have a slot per
  // graph tensor; it is not resized here, which keeps these references valid.
  out.assign(Elements(graph.tensors[layer.output]), 0.0f);
  const std::vector<float>& in = run->tensors[layer.inputs[0]];
  switch (layer.kind) {
    case LayerKind::kConv:
    case LayerKind::kDepthwise:
      Conv(graph, layer, in, &out);
      break;
    case LayerKind::kTransposeConv:
      TransposeConv(graph, layer, in, &out);
      break;
    case LayerKind::kAdd:
    case LayerKind::kMul:
      // The second input is looked up only for these kinds; a one-input layer may hold -1 there.
      Elementwise(graph, layer, in, run->tensors[layer.inputs[1]], &out);
      break;
    case LayerKind::kMean:
      Mean(graph, layer, in, &out);
      break;
    case LayerKind::kResize:
      Resize(graph, layer, in, &out);
      break;
    case LayerKind::kActivation:
      for (size_t i = 0; i < out.size(); ++i) out[i] = Activate(layer.activation, in[i]);
      break;
  }
}

bool RunReference(const Graph& graph, const std::vector<float>& input, ReferenceRun* run,
                  std::string* error, const ReferenceOptions& options) {
  // Must come first: the lines below use graph.input as an index.
  if (!CheckGraph(graph, error)) return false;
  if (input.size() != Elements(graph.tensors[graph.input])) {
    if (error) *error = "the input is not the size of the graph's input tensor";
    return false;
  }
  // Drops the tensors of an earlier run, so `input` must not refer to one of them.
  run->tensors.assign(graph.tensors.size(), {});
  run->tensors[graph.input] = input;
  const auto store = [&](std::vector<float>& tensor) {
    if (options.halfStorage) {
      for (float& v : tensor) v = RoundToHalf(v);
    }
  };
  store(run->tensors[graph.input]);
  // Layers run strictly in list order, so a layer's inputs must be the graph input or outputs of
  // earlier layers.
  for (const Layer& layer : graph.layers) {
    RunReferenceLayer(graph, layer, run);
    // Rounded before the next layer reads it, so the loss of precision carries through the
    // network.
    store(run->tensors[layer.output]);
  }
  return true;
}

// Writes three channels whatever size.channels says. A zero or negative size gives an empty
// vector.
std::vector<float> PrepareInput(const PictureView& picture, const TensorShape& size,
                                const float* region) {
  const int w = std::max(size.width, 0), h = std::max(size.height, 0);
  std::vector<float> out(static_cast<size_t>(w) * h * 3, 0.0f);
  if (!picture.rgba || picture.width <= 0 || picture.height <= 0) return out;
  const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  const float* r = region ? region : whole;
  const size_t rowBytes =
      picture.rowBytes ? picture.rowBytes : static_cast<size_t>(picture.width) * 4;
  // Bottom-up row b of the picture, as stored.
  const auto row = [&](int b) {
    // LinearTap counts rows from the bottom, so a top-down picture is flipped here: with 2 rows, b
    // = 0 reads stored row 1.
    const int stored = picture.bottomUp ? b : picture.height - 1 - b;
    return picture.rgba + static_cast<size_t>(stored) * rowBytes;
  };
  for (int y = 0; y < h; ++y) {
    // Model row y counts from the top; GL's v from the bottom.
    const float v = r[3] - (Float(y) + 0.5f) / Float(h) * (r[3] - r[1]);
    // For the whole frame, with 2 model rows and 2 picture rows, y = 0 gives v = 0.75, then 1.5
    // texels, which is the centre of row 1, the top one.
    const Tap ty = LinearTap(v * Float(picture.height), picture.height);
    const uint8_t* lo = row(ty.lo);
    const uint8_t* hi = row(ty.hi);
    for (int x = 0; x < w; ++x) {
      const float u = r[0] + (Float(x) + 0.5f) / Float(w) * (r[2] - r[0]);
      // Stretching 2 pixels to 4, x = 1 gives u = 0.375, or 0.75 texels: pixels 0 and 1 with
      // weight 0.25.
      const Tap tx = LinearTap(u * Float(picture.width), picture.width);
      float* o = out.data() + (static_cast<size_t>(y) * w + x) * 3;
      for (int k = 0; k < 3; ++k) {
        const float a = lo[tx.lo * 4 + k], b = lo[tx.hi * 4 + k];
        const float c = hi[tx.lo * 4 + k], d = hi[tx.hi * 4 + k];
        const float near = a + (b - a) * tx.t;
        const float far = c + (d - c) * tx.t;
        o[k] = (near + (far - near) * ty.t) / 255.0f;
      }
    }
  }
  return out;
}

std::vector<float> ResizeMap(const std::vector<float>& map, int mapWidth, int mapHeight, int width,
                             int height) {
  std::vector<float> out(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0), 0.0f);
  // The signs are tested first, as a negative size cast to size_t would become huge. A map too
  // short for its stated size gives zeros at the requested size; extra elements are ignored.
  if (mapWidth <= 0 || mapHeight <= 0 || map.size() < static_cast<size_t>(mapWidth) * mapHeight) {
    return out;
  }
  for (int y = 0; y < height; ++y) {
    const Tap ty = LinearTap((Float(y) + 0.5f) / Float(height) * Float(mapHeight), mapHeight);
    for (int x = 0; x < width; ++x) {
      const Tap tx = LinearTap((Float(x) + 0.5f) / Float(width) * Float(mapWidth), mapWidth);
      const auto at = [&](int yy, int xx) { return map[static_cast<size_t>(yy) * mapWidth + xx]; };
      const float top = at(ty.lo, tx.lo) + (at(ty.lo, tx.hi) - at(ty.lo, tx.lo)) * tx.t;
      const float bottom = at(ty.hi, tx.lo) + (at(ty.hi, tx.hi) - at(ty.hi, tx.lo)) * tx.t;
      out[static_cast<size_t>(y) * width + x] = top + (bottom - top) * ty.t;
    }
  }
  return out;
}

}  // namespace zul::net
