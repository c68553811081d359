// The network on the CPU, in float32, layer by layer: the reference the GPU passes are compared
// with (every intermediate tensor, not only the mask), and the model's input preparation. No GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/graph.h"

namespace zul::net {

// Every tensor of a run, indexed as Graph::tensors: height × width × channels floats, channels
// innermost, rows top-down (the model's order).
struct ReferenceRun {
  std::vector<std::vector<float>> tensors;
};

struct ReferenceOptions {
  // Every tensor, the input too, rounded to float16 as it is written, as the GPU engine's RGBA16F
  // targets store them (the arithmetic stays float32): how far half storage alone moves a run.
  bool halfStorage = false;
};

// The activation as the model defines it.
float Activate(Activation activation, float x);

// Runs `graph` on `input` (the input tensor's height × width × 3 floats). False, with `error`
// set, when the graph does not pass CheckGraph or the input is not the input tensor's size.
bool RunReference(const Graph& graph, const std::vector<float>& input, ReferenceRun* run,
                  std::string* error, const ReferenceOptions& options = {});

// One layer on its inputs (already in `run`), into run->tensors[layer.output]. The graph must
// pass CheckGraph.
void RunReferenceLayer(const Graph& graph, const Layer& layer, ReferenceRun* run);

// An 8-bit RGBA picture in memory.
struct PictureView {
  const uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;
  size_t rowBytes = 0;    // bytes from one row to the next; 0: width × 4
  bool bottomUp = false;  // row 0 is the picture's bottom row (as GL stores a texture)
};

// The model's input from a picture: the region (x0, y0, x1, y1 as fractions of the picture,
// bottom-left origin, as GL's texture coordinates; nullptr for the whole frame) stretched to
// `size` with plain bilinear filtering as GL's linear filter samples it (between the four
// texel centres around each output texel's centre, clamped to the edge), RGB, the sRGB-encoded
// values in 0..1 as they stand, rows top-down. Alpha is ignored. An empty picture gives zeros.
std::vector<float> PrepareInput(const PictureView& picture, const TensorShape& size,
                                const float* region = nullptr);

// A one-channel map (the mask) resized to width × height with the same bilinear filtering,
// rows in the map's order.
std::vector<float> ResizeMap(const std::vector<float>& map, int mapWidth, int mapHeight, int width,
                             int height);

}  // namespace zul::net
