#include "net/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "net/models.h"

namespace zul::net {
namespace {

// A graph of one layer on inputs of the given shapes, its weights and biases stored as given:
// the layer reads tensors 0 (and 1) and writes the last tensor.
struct OneLayer {
  Graph graph;
  Layer layer;

  OneLayer(Layer l, std::vector<TensorShape> inputs, TensorShape out,
           const std::vector<float>& weights = {}, const std::vector<float>& bias = {}) {
    graph.tensors = inputs;
    graph.tensors.push_back(out);
    l.inputs[0] = 0;
    l.inputs[1] = inputs.size() > 1 ? 1 : -1;
    l.output = static_cast<int>(inputs.size());
    l.weights = 0;
    l.weightCount = static_cast<uint32_t>(weights.size());
    l.bias = l.weightCount;
    l.biasCount = static_cast<uint32_t>(bias.size());
    graph.values = weights;
    graph.values.insert(graph.values.end(), bias.begin(), bias.end());
    graph.layers = {l};
    layer = l;
  }

  // The layer's output on `inputs`, once the layer is checked to fit its tensors.
  std::vector<float> Run(const std::vector<std::vector<float>>& inputs) {
    TensorShape shape;
    std::string error;
    EXPECT_TRUE(LayerOutputShape(graph, layer, &shape, &error)) << error;
    ReferenceRun run;
    run.tensors = inputs;
    run.tensors.resize(graph.tensors.size());
    RunReferenceLayer(graph, layer, &run);
    return run.tensors[layer.output];
  }
};

Layer MakeConv(LayerKind kind, int kernel, int stride, Padding padding = Padding::kSame) {
  Layer l;
  l.kind = kind;
  l.kernelH = l.kernelW = kernel;
  l.strideH = l.strideW = stride;
  l.padding = padding;
  return l;
}

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, float tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i], want[i], tolerance) << "at element " << i;
  }
}

// --- TensorFlow's SAME padding with stride 2: the extra padding row and column go at the
// bottom and right. An impulse in a single-channel map, each tap of the kernel weighted
// 1 + ky · k + kx, shows which tap every output took it through: padding the top instead moves
// every tap by one.
struct PaddingCase {
  const char* name;
  LayerKind kind;
  int size;  // square input
  int kernel;
  int impulseY, impulseX;
  std::vector<float> want;  // the square output, rows top-down
};

void PrintTo(const PaddingCase& c, std::ostream* os) {
  *os << c.name;
}

class SamePaddingTest : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(SamePaddingTest, ExtraRowAndColumnGoAtTheBottomRight) {
  const PaddingCase& c = GetParam();
  const int out = (c.size + 1) / 2;
  std::vector<float> weights;
  for (int ky = 0; ky < c.kernel; ++ky) {
    for (int kx = 0; kx < c.kernel; ++kx) weights.push_back(1.0f + ky * c.kernel + kx);
  }
  OneLayer net(MakeConv(c.kind, c.kernel, 2), {{c.size, c.size, 1}}, {out, out, 1}, weights, {0});
  std::vector<float> in(static_cast<size_t>(c.size) * c.size, 0.0f);
  in[static_cast<size_t>(c.impulseY) * c.size + c.impulseX] = 1.0f;
  ExpectNear(net.Run({in}), c.want, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Stride2, SamePaddingTest,
    ::testing::Values(
        // Even: 4 → 2, one padding row in all, after the input.
        PaddingCase{"Even3x3TopLeft", LayerKind::kConv, 4, 3, 0, 0, {1, 0, 0, 0}},
        PaddingCase{"Even3x3BottomRight", LayerKind::kConv, 4, 3, 3, 3, {0, 0, 0, 5}},
        // Odd: 5 → 3, two padding rows, one each side.
        PaddingCase{"Odd3x3TopLeft", LayerKind::kConv, 5, 3, 0, 0, {5, 0, 0, 0, 0, 0, 0, 0, 0}},
        PaddingCase{"Odd3x3BottomRight", LayerKind::kConv, 5, 3, 4, 4, {0, 0, 0, 0, 0, 0, 0, 0, 5}},
        // Depthwise 5 × 5: 6 → 3 pads 1 before and 2 after; 5 → 3 pads 2 and 2.
        PaddingCase{"EvenDepthwise5x5TopLeft",
                    LayerKind::kDepthwise,
                    6,
                    5,
                    0,
                    0,
                    {7, 0, 0, 0, 0, 0, 0, 0, 0}},
        PaddingCase{"EvenDepthwise5x5BottomRight",
                    LayerKind::kDepthwise,
                    6,
                    5,
                    5,
                    5,
                    {0, 0, 0, 0, 25, 23, 0, 15, 13}},
        PaddingCase{"OddDepthwise5x5TopLeft",
                    LayerKind::kDepthwise,
                    5,
                    5,
                    0,
                    0,
                    {13, 11, 0, 3, 1, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<PaddingCase>& p) { return std::string(p.param.name); });

// Depthwise weights are [kh][kw][channel]: each channel keeps its own filter. Channel 1's filter
// is channel 0's times 100, so the same impulse in both gives outputs 100 times apart.
TEST(ReferenceTest, DepthwiseKeepsEachChannelsOwnFilter) {
  std::vector<float> weights;
  for (int tap = 0; tap < 25; ++tap) {
    weights.push_back(1.0f + tap);
    weights.push_back(100.0f * (1.0f + tap));
  }
  OneLayer net(MakeConv(LayerKind::kDepthwise, 5, 2), {{6, 6, 2}}, {3, 3, 2}, weights, {0, 0.5f});
  std::vector<float> in(6 * 6 * 2, 0.0f);
  in[(5 * 6 + 5) * 2 + 0] = 1.0f;
  in[(5 * 6 + 5) * 2 + 1] = 1.0f;
  const std::vector<float> got = net.Run({in});
  const float want0[9] = {0, 0, 0, 0, 25, 23, 0, 15, 13};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(got[i * 2], want0[i]) << "texel " << i;
    EXPECT_EQ(got[i * 2 + 1], 100.0f * want0[i] + 0.5f) << "texel " << i;
  }
}

// Convolution weights are [out][kh][kw][in]. A 1 × 1 input under a 3 × 3 SAME kernel meets only
// the centre tap; weights numbered by their place show which were read.
TEST(ReferenceTest, ConvReadsWeightsOutKernelIn) {
  std::vector<float> weights(2 * 3 * 3 * 2);
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<float>(i);
  OneLayer net(MakeConv(LayerKind::kConv, 3, 1), {{1, 1, 2}}, {1, 1, 2}, weights, {0.5f, -0.5f});
  // out[o] = w[o][1][1][0] · 1 + w[o][1][1][1] · 10 + bias[o], w[o][1][1][i] = 18 o + 8 + i.
  ExpectNear(net.Run({{1.0f, 10.0f}}), {98.5f, 295.5f}, 0.0f);
}

// The custom op's transposed convolution, 2 × 2 stride 2: input texel (y, x) makes output block
// (2y + ky, 2x + kx) from tap [out][ky][kx][in], neither flipped nor transposed. Weights numbered
// by their place, two input texels far apart in size.
TEST(ReferenceTest, TransposeConvTapsInTheModelsOrder) {
  std::vector<float> weights(2 * 2 * 2 * 2);
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<float>(i);
  Layer l = MakeConv(LayerKind::kTransposeConv, 2, 2);
  OneLayer net(l, {{1, 2, 2}}, {2, 4, 2}, weights, {0.0f, 0.5f});
  const std::vector<float> want = {
      // Row 0 (ky 0): x 0 kx 0, x 0 kx 1, x 1 kx 0, x 1 kx 1; each {out 0, out 1}.
      10, 98.5f, 32, 120.5f, 1000, 9800.5f, 3200, 12000.5f,
      // Row 1 (ky 1).
      54, 142.5f, 76, 164.5f, 5400, 14200.5f, 7600, 16400.5f};
  ExpectNear(net.Run({{1, 10, 100, 1000}}), want, 0.0f);
}

// --- Bilinear resizes: a ramp 0, 1 along both axes of a 2 × 2 map resized to 4 × 4. The three
// sampling rules give different ramps; the model's decoder uses half-pixel centres.
struct ResizeCase {
  const char* name;
  bool alignCorners;
  bool halfPixelCenters;
  float ramp[4];  // the resized ramp along one axis
};

void PrintTo(const ResizeCase& c, std::ostream* os) {
  *os << c.name;
}

class ResizeTest : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeTest, SamplesWhereItsRuleSays) {
  const ResizeCase& c = GetParam();
  Layer l;
  l.kind = LayerKind::kResize;
  l.alignCorners = c.alignCorners;
  l.halfPixelCenters = c.halfPixelCenters;
  OneLayer net(l, {{2, 2, 1}}, {4, 4, 1});
  // in[y][x] = 2y + x: the output is 2 · ramp[y] + ramp[x], as bilinear filtering is exact on a
  // linear map.
  const std::vector<float> got = net.Run({{0, 1, 2, 3}});
  std::vector<float> want;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) want.push_back(2 * c.ramp[y] + c.ramp[x]);
  }
  ExpectNear(got, want, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ResizeTest,
    ::testing::Values(ResizeCase{"HalfPixelCenters", false, true, {0, 0.25f, 0.75f, 1}},
                      ResizeCase{"AlignCorners", true, false, {0, 1 / 3.0f, 2 / 3.0f, 1}},
                      ResizeCase{"Neither", false, false, {0, 0.5f, 1, 1}}),
    [](const ::testing::TestParamInfo<ResizeCase>& p) { return std::string(p.param.name); });

// The squeeze-and-excite gate: the mean over the whole map per channel, and a 1 × 1 × channels
// factor multiplied into every texel of its channel.
TEST(ReferenceTest, GateMeanAndBroadcastMultiply) {
  Layer mean;
  mean.kind = LayerKind::kMean;
  OneLayer pool(mean, {{2, 2, 2}}, {1, 1, 2});
  const std::vector<float> map = {1, 0, 2, 4, 3, 8, 6, -4};  // channel 0: 1 2 3 6; 1: 0 4 8 -4
  ExpectNear(pool.Run({map}), {3, 2}, 1e-6f);

  Layer mul;
  mul.kind = LayerKind::kMul;
  OneLayer gate(mul, {{2, 2, 2}, {1, 1, 2}}, {2, 2, 2});
  ExpectNear(gate.Run({map, {0.5f, 2}}), {0.5f, 0, 1, 8, 1.5f, 16, 3, -8}, 0.0f);

  // A factor of the wrong channel count is not a gate.
  OneLayer wrong(mul, {{2, 2, 2}, {1, 1, 3}}, {2, 2, 2});
  TensorShape shape;
  EXPECT_FALSE(LayerOutputShape(wrong.graph, wrong.layer, &shape, nullptr));
}

// Fused activations, at the points where their pieces meet.
TEST(ReferenceTest, Activations) {
  struct Case {
    Activation activation;
    float x, want;
  };
  const Case cases[] = {
      {Activation::kHardSwish, -4, 0},
      {Activation::kHardSwish, -3, 0},
      {Activation::kHardSwish, -1, -1 / 3.0f},
      {Activation::kHardSwish, 1, 2 / 3.0f},
      {Activation::kHardSwish, 3, 3},
      {Activation::kHardSwish, 5, 5},
      {Activation::kRelu6, 7, 6},
      {Activation::kRelu, -1, 0},
      {Activation::kLogistic, 0, 0.5f},
      {Activation::kLogistic, 2, 0.880797f},
  };
  for (const Case& c : cases) {
    Layer l;
    l.kind = LayerKind::kActivation;
    l.activation = c.activation;
    OneLayer net(l, {{1, 1, 1}}, {1, 1, 1});
    EXPECT_NEAR(net.Run({{c.x}})[0], c.want, 1e-6f)
        << "activation " << static_cast<int>(c.activation) << " at " << c.x;
  }
}

// --- Input preparation, as the model wants it.
TEST(PrepareInputTest, RgbAsStoredRowsTopDown) {
  // Two rows, one pixel each: the top one (200, 100, 50), the bottom one (10, 20, 255).
  const uint8_t topDown[] = {200, 100, 50, 255, 10, 20, 255, 255};
  const uint8_t bottomUp[] = {10, 20, 255, 255, 200, 100, 50, 255};
  const std::vector<float> want = {200 / 255.0f, 100 / 255.0f, 50 / 255.0f,
                                   10 / 255.0f,  20 / 255.0f,  1.0f};
  PictureView picture;
  picture.width = 1;
  picture.height = 2;
  picture.rgba = topDown;
  ExpectNear(PrepareInput(picture, {2, 1, 3}), want, 1e-6f);
  picture.rgba = bottomUp;
  picture.bottomUp = true;
  ExpectNear(PrepareInput(picture, {2, 1, 3}), want, 1e-6f);
}

std::vector<float> RedOf(const std::vector<float>& input) {
  std::vector<float> red;
  for (size_t i = 0; i < input.size(); i += 3) red.push_back(input[i] * 255.0f);
  return red;
}

// The frame stretched with GL's linear filter: samples between texel centres, clamped at the
// edges, and when shrinking only the four texels around the sample (no area average).
TEST(PrepareInputTest, BilinearAtTexelCentres) {
  PictureView picture;
  picture.height = 1;
  const uint8_t two[] = {0, 0, 0, 255, 255, 0, 0, 255};
  picture.rgba = two;
  picture.width = 2;
  ExpectNear(RedOf(PrepareInput(picture, {1, 4, 3})), {0, 63.75f, 191.25f, 255}, 1e-3f);

  const uint8_t four[] = {0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  picture.rgba = four;
  picture.width = 4;
  ExpectNear(RedOf(PrepareInput(picture, {1, 1, 3})), {127.5f}, 1e-3f);
  // The right half of the frame as the region: the texel centres of the last two texels.
  const uint8_t ramp[] = {0, 0, 0, 255, 85, 0, 0, 255, 170, 0, 0, 255, 255, 0, 0, 255};
  picture.rgba = ramp;
  const float rightHalf[4] = {0.5f, 0.0f, 1.0f, 1.0f};
  ExpectNear(RedOf(PrepareInput(picture, {1, 2, 3}, rightHalf)), {170, 255}, 1e-3f);
  // A region far outside the frame or of NaNs samples the edge, never outside the picture.
  const float outside[4] = {-1e30f, 0.0f, 1e30f, 1.0f};
  ExpectNear(RedOf(PrepareInput(picture, {1, 2, 3}, outside)), {0, 255}, 1e-3f);
  const float nan = std::nanf("");
  const float nans[4] = {nan, nan, nan, nan};
  ExpectNear(RedOf(PrepareInput(picture, {1, 2, 3}, nans)), {0, 0}, 1e-3f);
}

// --- The embedded models end to end: every tensor filled and finite, the mask a probability,
// and a picture with nobody in it (flat black, grey, white) an empty mask.
TEST(ReferenceModelTest, FlatPicturesGiveAnEmptyMask) {
  for (ModelId id : {ModelId::kGeneral, ModelId::kLandscape}) {
    const Graph& graph = ModelGraph(id);
    for (uint8_t level : {0, 128, 255}) {
      const std::vector<uint8_t> rgba(32 * 24 * 4, level);
      PictureView picture;
      picture.rgba = rgba.data();
      picture.width = 32;
      picture.height = 24;
      ReferenceRun run;
      std::string error;
      ASSERT_TRUE(
          RunReference(graph, PrepareInput(picture, graph.tensors[graph.input]), &run, &error))
          << error;
      for (size_t t = 0; t < run.tensors.size(); ++t) {
        const TensorShape s = graph.tensors[t];
        ASSERT_EQ(run.tensors[t].size(), static_cast<size_t>(s.height) * s.width * s.channels);
        for (float v : run.tensors[t]) ASSERT_TRUE(std::isfinite(v)) << "tensor " << t;
      }
      size_t over = 0;
      for (float v : run.tensors[graph.output]) {
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        over += v > 0.5f;
      }
      EXPECT_LT(over, run.tensors[graph.output].size() / 100)
          << ModelName(id) << " model, level " << static_cast<int>(level);
    }
  }
}

TEST(ReferenceModelTest, WrongInputSizeIsAnError) {
  const Graph& graph = ModelGraph(ModelId::kLandscape);
  ReferenceRun run;
  std::string error;
  EXPECT_FALSE(RunReference(graph, std::vector<float>(256 * 256 * 3, 0.0f), &run, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace zul::net
