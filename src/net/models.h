// The two person-segmentation models embedded at build time, as graphs the engine and the CPU
// reference run.
#pragma once

#include <cstdint>

#include "net/graph.h"
#include "net/segmenter.h"

namespace zul::net {

// The model's graph, built from the embedded tables on first use (thread-safe) and kept for the
// life of the process. An unknown id gives the general model.
const Graph& ModelGraph(ModelId model);

// "general" or "landscape".
const char* ModelName(ModelId model);

// What a graph costs per frame: its layers, its weights and biases, and the multiply-adds of its
// convolutions (the element-wise layers, means and resizes not counted).
struct GraphCounts {
  int layers = 0;
  uint64_t weights = 0;
  uint64_t multiplyAdds = 0;
};
GraphCounts CountGraph(const Graph& graph);

}  // namespace zul::net
