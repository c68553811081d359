/*
 * Moves a shader build through its states; once it has left kNotBuilt, only Release lets it begin
 * again.
 */
#include "framework/program.h"

namespace zul {

void Program::Start(const std::string& vertexText, const std::string& fragmentText) {
  if (state_ != State::kNotBuilt) return;
  state_ = shader_.Begin(vertexText, fragmentText) ? State::kPending : State::kFailed;
}

void Program::Finish() { state_ = shader_.Finish() ? State::kReady : State::kFailed; }

bool Program::Poll() {
  if (state_ == State::kPending && shader_.Completed()) Finish();
  return Ready();
}

bool Program::Build(const std::string& vertexText, const std::string& fragmentText) {
  Start(vertexText, fragmentText);
  // When Begin fails, the state is already kFailed here, so Finish is skipped and Ready returns
  // false.
  if (state_ == State::kPending) Finish();
  return Ready();
}

void Program::Release() {
  shader_.Release();
  state_ = State::kNotBuilt;
}

}  // namespace zul
