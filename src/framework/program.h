// A framework program and what became of building it: not built yet, ready, or failed. A
// failed build is not tried again until Release (GL de-initialisation): a driver that rejects a
// text costs one attempt, not one per frame, and the frame goes on without what the program
// would have drawn.
#pragma once

#include <string>

#include "kit/shader.h"

namespace zul {

class Program {
 public:
  enum class State { kNotBuilt, kReady, kFailed };

  // Compiles and links when not built yet; true when the program is ready, now or before.
  bool Build(const std::string& vertexText, const std::string& fragmentText);
  // The same for a framework pass: the quad vertex shader and this fragment text.
  bool BuildPass(const char* fragmentText) {
    return state_ == State::kNotBuilt ? Build(kit::kQuadVertexShader, fragmentText) : Ready();
  }

  State GetState() const { return state_; }
  bool NotBuilt() const { return state_ == State::kNotBuilt; }
  bool Ready() const { return state_ == State::kReady; }
  bool Failed() const { return state_ == State::kFailed; }
  const kit::Shader& Get() const { return shader_; }

  // Back to not built, the latch cleared; GL context current.
  void Release();

 private:
  kit::Shader shader_;
  State state_ = State::kNotBuilt;
};

}  // namespace zul
