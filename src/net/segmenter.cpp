// The segmenter: the two embedded models, each run by a GraphRunner (net/gpu_runner.h) that
// shares the programs of the other.
#include "net/segmenter.h"

#include "net/gpu_runner.h"
#include "net/models.h"

namespace zul::net {

struct Segmenter::State {
  // Declared before the runners, which are built with a pointer to it, so it is destroyed after
  // them.
  ProgramCache programs;
  GraphRunner runners[2];
  // The model of the last successful Run; it decides which runner and graph the mask getters use.
  ModelId last = ModelId::kGeneral;

  static int Index(ModelId id) { return id == ModelId::kLandscape ? 1 : 0; }
  const TensorShape& MaskShape() const {
    const Graph& graph = ModelGraph(last);
    return graph.tensors[static_cast<size_t>(graph.output)];
  }
};

Segmenter::Segmenter() : state_(std::make_unique<State>()) {}
Segmenter::~Segmenter() = default;

bool Segmenter::Build(ModelId model) {
  // Index sends any id but kLandscape to slot 0, so other values must be turned away here.
  if (model != ModelId::kGeneral && model != ModelId::kLandscape) return false;
  return state_->runners[State::Index(model)].Build(ModelGraph(model), &state_->programs,
                                                    ModelName(model));
}

// Builds the model itself, so a separate Build call is optional. `last` changes only on success:
// after a failure the mask getters still refer to the model that ran before.
bool Segmenter::Run(ModelId model, GLuint input, const float region[4]) {
  if (input == 0 || region == nullptr || !Build(model)) return false;
  if (!state_->runners[State::Index(model)].Run(input, region)) return false;
  state_->last = model;
  return true;
}

GLuint Segmenter::MaskTexture() const {
  const Graph& graph = ModelGraph(state_->last);
  return state_->runners[State::Index(state_->last)].TensorTexture(graph.output);
}

int Segmenter::MaskWidth() const {
  return state_->MaskShape().width;
}

int Segmenter::MaskHeight() const {
  return state_->MaskShape().height;
}

void Segmenter::Release() {
  for (GraphRunner& r : state_->runners) r.Release();
  state_->programs.Release();
  // Back to the initial choice, so the mask size is again the general model's.
  state_->last = ModelId::kGeneral;
}

}  // namespace zul::net
