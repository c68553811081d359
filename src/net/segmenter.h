// The person-segmentation network on the GPU: one fragment pass per fused layer, tensors packed
// four channels to a texel in RGBA16F targets, in the host's context. No readback, no thread.
#pragma once

#include <memory>

#include "platform/gl.h"

namespace zul::net {

enum class ModelId { kGeneral, kLandscape };

class Segmenter {
 public:
  Segmenter();
  ~Segmenter();  // frees memory only: Release deletes the GL objects
  Segmenter(const Segmenter&) = delete;
  Segmenter& operator=(const Segmenter&) = delete;

  // Builds the programs and the weight textures of `model`, with the GL context current; false
  // (and a log line) when a program does not build. Cheap when built already.
  bool Build(ModelId model);
  // Runs `model` on `region` (x0, y0, x1, y1 in the input texture's coordinates, bottom-left
  // origin) of `input`, a GL_TEXTURE_2D, resized bilinearly to the model's size. Leaves the
  // mask in MaskTexture(): the model's size, the person's probability in red, rows bottom-up as
  // GL stores them. Puts back every binding and the viewport it changes.
  bool Run(ModelId model, GLuint input, const float region[4]);
  GLuint MaskTexture() const;
  int MaskWidth() const;
  int MaskHeight() const;

  // Deletes every GL object, with the context current.
  void Release();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zul::net
