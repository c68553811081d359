// A framework program and what became of building it: not built yet, being built by the driver
// in the background, ready, or failed. A failed build is not tried again until Release (GL
// de-initialisation): a driver that rejects a text costs one attempt, not one per frame, and the
// frame goes on without what the program would have drawn.
//
// Programs that a control can reach are started ahead of time (Start), so that a driver with
// parallel compiling builds them while the frames go on; the frame asks whether one is ready
// without waiting (Poll), or waits for it where it cannot go on without it (Build).
#pragma once

#include <string>

#include "kit/shader.h"

namespace zul {

class Program {
 public:
  enum class State { kNotBuilt, kPending, kReady, kFailed };

  // Hands the texts to the driver when not built yet.
  void Start(const std::string& vertexText, const std::string& fragmentText);
  void StartPass(const char* fragmentText) {
    if (state_ == State::kNotBuilt) Start(kit::kQuadVertexShader, fragmentText);
  }
  // Finishes a started build once the driver is done, without waiting; true when ready.
  bool Poll();
  // Builds when not built yet, finishes a started build (waiting for the driver); true when the
  // program is ready, now or before.
  bool Build(const std::string& vertexText, const std::string& fragmentText);
  // The same for a framework pass: the quad vertex shader and this fragment text.
  bool BuildPass(const char* fragmentText) {
    return state_ == State::kReady ? true : Build(kit::kQuadVertexShader, fragmentText);
  }

  State GetState() const { return state_; }
  bool NotBuilt() const { return state_ == State::kNotBuilt; }
  bool Pending() const { return state_ == State::kPending; }
  bool Ready() const { return state_ == State::kReady; }
  bool Failed() const { return state_ == State::kFailed; }
  const kit::Shader& Get() const { return shader_; }

  // Back to not built, the latch cleared; GL context current.
  void Release();

 private:
  void Finish();

  kit::Shader shader_;
  State state_ = State::kNotBuilt;
};

}  // namespace zul
