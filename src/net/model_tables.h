// The form the build step (tools/model_embed/model_embed.py) writes a model in: constant tables
// compiled into the library, turned into a Graph once, when first asked for (models.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/graph.h"

namespace zul::net {

struct ModelTables {
  const char* name;
  const TensorShape* tensors;
  size_t tensorCount;
  const Layer* layers;
  size_t layerCount;
  const uint16_t* halves;  // every weight and bias as float16 bit patterns
  size_t halfCount;
  int input;
  int output;
};

// One generated row of the layer table (so that the generated file names every field in order
// and stays a constant table).
constexpr Layer MakeLayer(LayerKind kind, int input0, int input1, int output, int kernelH,
                          int kernelW, int strideH, int strideW, Padding padding,
                          Activation activation, bool alignCorners, bool halfPixelCenters,
                          uint32_t weights, uint32_t weightCount, uint32_t bias, uint32_t biasCount,
                          const char* name) {
  Layer layer;
  layer.kind = kind;
  layer.inputs[0] = input0;
  layer.inputs[1] = input1;
  layer.output = output;
  layer.kernelH = kernelH;
  layer.kernelW = kernelW;
  layer.strideH = strideH;
  layer.strideW = strideW;
  layer.padding = padding;
  layer.activation = activation;
  layer.alignCorners = alignCorners;
  layer.halfPixelCenters = halfPixelCenters;
  layer.weights = weights;
  layer.weightCount = weightCount;
  layer.bias = bias;
  layer.biasCount = biasCount;
  layer.name = name;
  return layer;
}

extern const ModelTables kGeneralModelTables;    // selfie_segmentation.tflite
extern const ModelTables kLandscapeModelTables;  // selfie_segmentation_landscape.tflite

Graph GraphFromTables(const ModelTables& tables);

}  // namespace zul::net
