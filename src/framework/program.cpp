#include "framework/program.h"

namespace zul {

bool Program::Build(const std::string& vertexText, const std::string& fragmentText) {
  if (state_ != State::kNotBuilt) return Ready();
  state_ = shader_.Compile(vertexText, fragmentText) ? State::kReady : State::kFailed;
  return Ready();
}

void Program::Release() {
  shader_.Release();
  state_ = State::kNotBuilt;
}

}  // namespace zul
