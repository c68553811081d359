// The network engine's passes against CPU formulas, layer by layer: each layer's GPU output is
// compared with the layer's formula applied to the GPU's own inputs (read back), so that a fault
// shows in the layer that has it. Small graphs made here show the padding, the transposed
// convolution's taps, the resizes, the two-level means and the gates; the embedded models run
// the same check on a real photograph.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "net/gpu_runner.h"
#include "net/half.h"
#include "net/models.h"
#include "net/net_gputest_support.h"
#include "net/reference.h"
#include "support/gl_test.h"

namespace zul::net {
namespace {

using zultest::Image;

// A tensor as floats: height × width × channels, channels innermost, rows top-down.
struct Tensor {
  TensorShape shape;
  std::vector<float> v;
  float& At(int y, int x, int c) {
    return v[(static_cast<size_t>(y) * shape.width + x) * shape.channels + c];
  }
  float At(int y, int x, int c) const {
    return v[(static_cast<size_t>(y) * shape.width + x) * shape.channels + c];
  }
};

// One layer by its definition, in float32 (double sums), on the given inputs.
Tensor CpuLayer(const Graph& graph, const Layer& layer, const Tensor& a, const Tensor* b) {
  Tensor out;
  out.shape = graph.tensors[static_cast<size_t>(layer.output)];
  out.v.assign(static_cast<size_t>(out.shape.height) * out.shape.width * out.shape.channels, 0.0f);
  const TensorShape& in = a.shape;
  const float* w = graph.values.data() + layer.weights;
  const float* bias = graph.values.data() + layer.bias;
  const int padY = PaddingBefore(layer.padding, in.height, layer.kernelH, layer.strideH);
  const int padX = PaddingBefore(layer.padding, in.width, layer.kernelW, layer.strideW);
  for (int y = 0; y < out.shape.height; ++y) {
    for (int x = 0; x < out.shape.width; ++x) {
      for (int o = 0; o < out.shape.channels; ++o) {
        double sum = 0.0;
        switch (layer.kind) {
          case LayerKind::kConv:
          case LayerKind::kDepthwise:
            sum = bias[o];
            for (int ky = 0; ky < layer.kernelH; ++ky) {
              for (int kx = 0; kx < layer.kernelW; ++kx) {
                const int iy = y * layer.strideH - padY + ky;
                const int ix = x * layer.strideW - padX + kx;
                if (iy < 0 || ix < 0 || iy >= in.height || ix >= in.width) continue;
                const int tap = ky * layer.kernelW + kx;
                if (layer.kind == LayerKind::kDepthwise) {
                  sum += static_cast<double>(w[tap * in.channels + o]) * a.At(iy, ix, o);
                  continue;
                }
                for (int i = 0; i < in.channels; ++i) {
                  sum += static_cast<double>(
                             w[(static_cast<size_t>(o) * layer.kernelH * layer.kernelW + tap) *
                                   in.channels +
                               i]) *
                         a.At(iy, ix, i);
                }
              }
            }
            break;
          case LayerKind::kTransposeConv: {
            const int iy = y / layer.strideH, ix = x / layer.strideW;
            const int tap = (y % layer.strideH) * layer.kernelW + x % layer.strideW;
            sum = bias[o];
            for (int i = 0; i < in.channels; ++i) {
              sum += static_cast<double>(
                         w[(static_cast<size_t>(o) * layer.kernelH * layer.kernelW + tap) *
                               in.channels +
                           i]) *
                     a.At(iy, ix, i);
            }
            break;
          }
          case LayerKind::kAdd:
            sum = a.At(y, x, o) + b->At(y, x, o);
            break;
          case LayerKind::kMul:
            sum = static_cast<double>(a.At(y, x, o)) *
                  (b->shape.height == 1 && b->shape.width == 1 ? b->At(0, 0, o) : b->At(y, x, o));
            break;
          case LayerKind::kMean:
            for (int iy = 0; iy < in.height; ++iy) {
              for (int ix = 0; ix < in.width; ++ix) sum += a.At(iy, ix, o);
            }
            sum /= static_cast<double>(in.height) * in.width;
            break;
          case LayerKind::kResize: {
            auto source = [&](int i, int from, int to) {
              if (layer.alignCorners) return to > 1 ? i * double(from - 1) / (to - 1) : 0.0;
              if (layer.halfPixelCenters) return (i + 0.5) * from / to - 0.5;
              return double(i) * from / to;
            };
            const double sy = source(y, in.height, out.shape.height);
            const double sx = source(x, in.width, out.shape.width);
            const int y0 = static_cast<int>(std::floor(sy)), x0 = static_cast<int>(std::floor(sx));
            const double fy = sy - y0, fx = sx - x0;
            auto at = [&](int yy, int xx) {
              return static_cast<double>(
                  a.At(std::clamp(yy, 0, in.height - 1), std::clamp(xx, 0, in.width - 1), o));
            };
            sum = (at(y0, x0) * (1 - fx) + at(y0, x0 + 1) * fx) * (1 - fy) +
                  (at(y0 + 1, x0) * (1 - fx) + at(y0 + 1, x0 + 1) * fx) * fy;
            break;
          }
          case LayerKind::kActivation:
            sum = a.At(y, x, o);
            break;
        }
        out.At(y, x, o) = Activate(layer.activation, static_cast<float>(sum));
      }
    }
  }
  return out;
}

// |got - want| within float16's rounding of the result (and of what it was summed from).
::testing::AssertionResult TensorsNear(const Tensor& got, const Tensor& want, float absTol,
                                       float relTol) {
  int bad = 0;
  std::string first;
  for (size_t i = 0; i < want.v.size(); ++i) {
    const float g = got.v[i], w = want.v[i];
    if (std::isfinite(g) && std::fabs(g - w) <= absTol + relTol * std::fabs(w)) continue;
    if (++bad <= 3) {
      const size_t c = i % static_cast<size_t>(want.shape.channels);
      const size_t xy = i / static_cast<size_t>(want.shape.channels);
      first += " (y " + std::to_string(xy / static_cast<size_t>(want.shape.width)) + ", x " +
               std::to_string(xy % static_cast<size_t>(want.shape.width)) + ", c " +
               std::to_string(c) + "): " + std::to_string(g) + " want " + std::to_string(w);
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " of " << want.v.size() << " differ:" << first;
}

// Every pass of a run against its layers' formulas on the GPU's inputs.
void ExpectPassesMatchFormulas(const GraphRunner& runner, const Graph& graph) {
  test::ExpectPassesMatch(
      runner, graph, [](const Graph& g, const Layer& layer, std::vector<std::vector<float>>* t) {
        Tensor a{g.tensors[static_cast<size_t>(layer.inputs[0])],
                 (*t)[static_cast<size_t>(layer.inputs[0])]};
        Tensor b;
        if (layer.inputs[1] >= 0) {
          b = {g.tensors[static_cast<size_t>(layer.inputs[1])],
               (*t)[static_cast<size_t>(layer.inputs[1])]};
        }
        (*t)[static_cast<size_t>(layer.output)] =
            CpuLayer(g, layer, a, layer.inputs[1] >= 0 ? &b : nullptr).v;
      });
}

// Random weights in the model's float16, and small graphs built from layers.
class GraphMaker {
 public:
  int Tensor(int h, int w, int c) {
    graph.tensors.push_back({h, w, c});
    return static_cast<int>(graph.tensors.size()) - 1;
  }
  // A layer with random weights and biases of the sizes its kind needs.
  void Add(Layer layer) {
    const TensorShape& in = graph.tensors[static_cast<size_t>(layer.inputs[0])];
    const TensorShape& out = graph.tensors[static_cast<size_t>(layer.output)];
    const int taps = layer.kernelH * layer.kernelW;
    uint32_t count = 0;
    if (layer.kind == LayerKind::kConv || layer.kind == LayerKind::kTransposeConv) {
      count = static_cast<uint32_t>(out.channels * taps * in.channels);
    } else if (layer.kind == LayerKind::kDepthwise) {
      count = static_cast<uint32_t>(taps * out.channels);
    }
    if (count > 0) {
      const float scale = 1.5f / std::sqrt(static_cast<float>(count / out.channels));
      layer.weights = Values(count, scale);
      layer.weightCount = count;
      layer.bias = Values(static_cast<uint32_t>(out.channels), 0.3f);
      layer.biasCount = static_cast<uint32_t>(out.channels);
    }
    graph.layers.push_back(layer);
  }
  Graph graph;

 private:
  uint32_t Values(uint32_t count, float scale) {
    const uint32_t at = static_cast<uint32_t>(graph.values.size());
    std::uniform_real_distribution<float> u(-scale, scale);
    for (uint32_t i = 0; i < count; ++i) graph.values.push_back(RoundToHalf(u(rng_)));
    return at;
  }
  std::mt19937 rng_{7};
};

Layer MakeConv(LayerKind kind, int in, int out, int k, int stride, Activation act,
               Padding padding = Padding::kSame) {
  Layer l;
  l.kind = kind;
  l.inputs[0] = in;
  l.output = out;
  l.kernelH = l.kernelW = k;
  l.strideH = l.strideW = stride;
  l.padding = padding;
  l.activation = act;
  return l;
}

Layer MakeOp(LayerKind kind, int a, int b, int out, Activation act = Activation::kNone) {
  Layer l;
  l.kind = kind;
  l.inputs[0] = a;
  l.inputs[1] = b;
  l.output = out;
  l.activation = act;
  return l;
}

Layer MakeResize(int in, int out, bool alignCorners, bool halfPixelCenters) {
  Layer l = MakeOp(LayerKind::kResize, in, -1, out);
  l.alignCorners = alignCorners;
  l.halfPixelCenters = halfPixelCenters;
  return l;
}

// Strided convolutions where SAME padding is uneven (the extra row and column at the
// bottom/right), a 5 × 5 depthwise, groups with padding lanes, and the transposed convolution
// whose four taps differ; the output written bottom-up.
Graph ConvolutionGraph() {
  GraphMaker m;
  const int input = m.Tensor(8, 10, 3);
  const int t1 = m.Tensor(4, 5, 6), t2 = m.Tensor(2, 3, 6), t3 = m.Tensor(2, 3, 9);
  const int t4 = m.Tensor(2, 3, 9), t5 = m.Tensor(4, 6, 5), t6 = m.Tensor(4, 6, 5);
  const int t7 = m.Tensor(8, 12, 1);
  m.Add(MakeConv(LayerKind::kConv, input, t1, 3, 2, Activation::kHardSwish));
  m.Add(MakeConv(LayerKind::kDepthwise, t1, t2, 5, 2, Activation::kRelu));
  m.Add(MakeConv(LayerKind::kConv, t2, t3, 1, 1, Activation::kRelu6));
  m.Add(MakeConv(LayerKind::kDepthwise, t3, t4, 3, 1, Activation::kNone));
  m.Add(MakeConv(LayerKind::kTransposeConv, t4, t5, 2, 2, Activation::kNone));
  m.Add(MakeConv(LayerKind::kDepthwise, t5, t6, 3, 1, Activation::kRelu));
  m.Add(MakeConv(LayerKind::kTransposeConv, t6, t7, 2, 2, Activation::kLogistic));
  m.graph.input = input;
  m.graph.output = t7;
  return m.graph;
}

// A squeeze-and-excite block (a two-level mean, the gate's 1 × 1 convolutions, the multiply),
// a sum, and the three resizes: half-pixel centres up by a factor that is not whole, aligned
// corners and neither, down.
Graph GateAndResizeGraph() {
  GraphMaker m;
  const int input = m.Tensor(6, 7, 3);
  const int t1 = m.Tensor(6, 7, 8), t2 = m.Tensor(1, 1, 8), t3 = m.Tensor(1, 1, 4);
  const int t4 = m.Tensor(1, 1, 8), t5 = m.Tensor(6, 7, 8), t6 = m.Tensor(6, 7, 8);
  const int t7 = m.Tensor(13, 9, 8), t8 = m.Tensor(5, 4, 8), t9 = m.Tensor(3, 7, 8);
  const int t10 = m.Tensor(3, 7, 8), t11 = m.Tensor(3, 7, 8), t12 = m.Tensor(3, 7, 1);
  m.Add(MakeConv(LayerKind::kConv, input, t1, 1, 1, Activation::kHardSwish));
  m.Add(MakeOp(LayerKind::kMean, t1, -1, t2));
  m.Add(MakeConv(LayerKind::kConv, t2, t3, 1, 1, Activation::kRelu, Padding::kValid));
  m.Add(MakeConv(LayerKind::kConv, t3, t4, 1, 1, Activation::kLogistic, Padding::kValid));
  m.Add(MakeOp(LayerKind::kMul, t1, t4, t5));
  m.Add(MakeOp(LayerKind::kAdd, t5, t1, t6));
  m.Add(MakeResize(t6, t7, false, true));
  m.Add(MakeResize(t7, t8, true, false));
  m.Add(MakeResize(t8, t9, false, false));
  m.Add(MakeOp(LayerKind::kMul, t9, t9, t10));
  m.Add(MakeOp(LayerKind::kActivation, t10, -1, t11, Activation::kHardSwish));
  m.Add(MakeConv(LayerKind::kConv, t11, t12, 1, 1, Activation::kNone));
  m.graph.input = input;
  m.graph.output = t12;
  return m.graph;
}

// A block as the model's encoder has them: a gate of one convolution, the multiply by it read
// by the projection, whose sum with the block's input is made in the same pass.
Graph GatedBlockGraph() {
  GraphMaker m;
  const int input = m.Tensor(5, 6, 3);
  const int t1 = m.Tensor(5, 6, 12), t2 = m.Tensor(5, 6, 12), t3 = m.Tensor(1, 1, 12);
  const int t4 = m.Tensor(1, 1, 12), t5 = m.Tensor(5, 6, 12), t6 = m.Tensor(5, 6, 12);
  const int t7 = m.Tensor(5, 6, 12), t8 = m.Tensor(5, 6, 1);
  m.Add(MakeConv(LayerKind::kConv, input, t1, 1, 1, Activation::kHardSwish));
  m.Add(MakeConv(LayerKind::kDepthwise, t1, t2, 3, 1, Activation::kHardSwish));
  m.Add(MakeOp(LayerKind::kMean, t2, -1, t3));
  m.Add(MakeConv(LayerKind::kConv, t3, t4, 1, 1, Activation::kLogistic, Padding::kValid));
  m.Add(MakeOp(LayerKind::kMul, t2, t4, t5));
  m.Add(MakeConv(LayerKind::kConv, t5, t6, 1, 1, Activation::kNone));
  m.Add(MakeOp(LayerKind::kAdd, t1, t6, t7));
  m.Add(MakeConv(LayerKind::kConv, t7, t8, 1, 1, Activation::kLogistic));
  m.graph.input = input;
  m.graph.output = t8;
  return m.graph;
}

// The decoder's fusions: a gated product plus a skip read by a convolution, and a gated
// product read by a resize.
Graph DecoderFusionGraph() {
  GraphMaker m;
  const int input = m.Tensor(4, 6, 3);
  const int t1 = m.Tensor(4, 6, 8), t2 = m.Tensor(1, 1, 8), t3 = m.Tensor(1, 1, 8);
  const int t4 = m.Tensor(4, 6, 8), t5 = m.Tensor(4, 6, 8), t6 = m.Tensor(4, 6, 6);
  const int t7 = m.Tensor(1, 1, 6), t8 = m.Tensor(1, 1, 6), t9 = m.Tensor(4, 6, 6);
  const int t10 = m.Tensor(8, 12, 6), t11 = m.Tensor(8, 12, 1);
  m.Add(MakeConv(LayerKind::kConv, input, t1, 1, 1, Activation::kRelu));
  m.Add(MakeOp(LayerKind::kMean, t1, -1, t2));
  m.Add(MakeConv(LayerKind::kConv, t2, t3, 1, 1, Activation::kLogistic, Padding::kValid));
  m.Add(MakeOp(LayerKind::kMul, t1, t3, t4));
  m.Add(MakeOp(LayerKind::kAdd, t4, t1, t5));
  m.Add(MakeConv(LayerKind::kConv, t5, t6, 3, 1, Activation::kRelu));
  m.Add(MakeOp(LayerKind::kMean, t6, -1, t7));
  m.Add(MakeConv(LayerKind::kConv, t7, t8, 1, 1, Activation::kLogistic, Padding::kValid));
  m.Add(MakeOp(LayerKind::kMul, t6, t8, t9));
  m.Add(MakeResize(t9, t10, false, true));
  m.Add(MakeConv(LayerKind::kConv, t10, t11, 1, 1, Activation::kLogistic, Padding::kValid));
  m.graph.input = input;
  m.graph.output = t11;
  return m.graph;
}

// A term of a sum that a later layer reads too: its pass writes the term and the sum.
Graph TermReadTwiceGraph() {
  GraphMaker m;
  const int input = m.Tensor(4, 5, 3);
  const int t1 = m.Tensor(4, 5, 8), t2 = m.Tensor(4, 5, 8), t3 = m.Tensor(4, 5, 8);
  const int t4 = m.Tensor(4, 5, 8), t5 = m.Tensor(4, 5, 8), t6 = m.Tensor(4, 5, 1);
  m.Add(MakeConv(LayerKind::kConv, input, t1, 1, 1, Activation::kHardSwish));
  m.Add(MakeConv(LayerKind::kConv, t1, t2, 3, 1, Activation::kRelu));
  m.Add(MakeOp(LayerKind::kAdd, t1, t2, t3));
  m.Add(MakeConv(LayerKind::kConv, t2, t4, 1, 1, Activation::kNone));
  m.Add(MakeOp(LayerKind::kAdd, t3, t4, t5));
  m.Add(MakeConv(LayerKind::kConv, t5, t6, 1, 1, Activation::kLogistic));
  m.graph.input = input;
  m.graph.output = t6;
  return m.graph;
}

// The model's input from the picture's region, as GL's linear filter samples it.
Tensor CpuInput(const Image& picture, const TensorShape& shape, const float region[4]) {
  Tensor t;
  t.shape = shape;
  t.v.assign(static_cast<size_t>(shape.height) * shape.width * 3, 0.0f);
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      const float tx = (x + 0.5f) / shape.width, ty = (y + 0.5f) / shape.height;
      const zultest::Vec4 c = picture.Sample(region[0] + (region[2] - region[0]) * tx,
                                             region[3] + (region[1] - region[3]) * ty);
      for (int k = 0; k < 3; ++k) t.At(y, x, k) = zultest::Channel(c, k);
    }
  }
  return t;
}

Image RandomPicture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  Image image(w, h);
  for (float& v : image.Data()) v = u(rng);
  return image.QuantizedTo(GL_RGBA8);
}

class GraphRunnerTest : public zultest::GpuTest {
 protected:
  void TearDown() override {
    runner_.Release();
    cache_.Release();
    zultest::GpuTest::TearDown();
  }
  ProgramCache cache_;
  GraphRunner runner_;
};

TEST_F(GraphRunnerTest, LayersMatchTheirFormulas) {
  struct Case {
    const char* name;
    Graph graph;
    float region[4];
  };
  const Case cases[] = {
      {"convolutions, uneven padding, transposed taps",
       ConvolutionGraph(),
       {0.1f, 0.2f, 0.9f, 0.7f}},
      {"gates, sums and resizes", GateAndResizeGraph(), {0.0f, 0.0f, 1.0f, 1.0f}},
      {"a gated block, fused", GatedBlockGraph(), {0.3f, 0.1f, 0.6f, 0.9f}},
      {"the decoder's fusions", DecoderFusionGraph(), {0.0f, 0.0f, 1.0f, 1.0f}},
      {"a term read twice", TermReadTwiceGraph(), {0.0f, 0.0f, 1.0f, 1.0f}},
  };
  const Image picture = RandomPicture(23, 17, 3);
  const zultest::Texture texture(picture, GL_RGBA8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(CheckGraph(c.graph, &error)) << error;
    ASSERT_TRUE(runner_.Build(c.graph, &cache_, c.name));
    ASSERT_TRUE(runner_.Run(texture.Id(), c.region));
    Tensor input{c.graph.tensors[static_cast<size_t>(c.graph.input)], {}};
    input.v = test::ReadTensor(runner_.TensorTexture(c.graph.input), input.shape, false);
    // The driver's linear filter weighs with 8-bit fractions: up to 1/256 of a neighbour step.
    EXPECT_TRUE(TensorsNear(input, CpuInput(picture, input.shape, c.region), 6e-3f, 0.0f));
    ExpectPassesMatchFormulas(runner_, c.graph);
    if (std::string(c.name) == "the decoder's fusions") {
      // input, conv, mean rows, gate, conv reading x·g + skip, mean rows, gate, resize of x·g,
      // conv
      EXPECT_EQ(runner_.Plan().passes.size(), 9u);
    }
    if (std::string(c.name) == "a term read twice") {
      // input, conv, conv writing the term and the sum, conv adding the sum, conv
      ASSERT_EQ(runner_.Plan().passes.size(), 5u);
      EXPECT_GE(runner_.Plan().passes[2].sumOutput, 0);
      EXPECT_GE(runner_.Plan().passes[3].residual, 0);
    }
    runner_.Release();
  }
}

}  // namespace
}  // namespace zul::net
