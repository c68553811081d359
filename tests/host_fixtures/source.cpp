// A source: a gradient that moves with the host's time. Red runs from 0 at the left to 1 at
// the right; green is the tenth of a second cycle, fract(seconds / 10), reading the time in
// milliseconds as the field's main host sends it; blue is 1 on frames before any time came.
// It refuses a frame with an input.
#include "tests/host_fixtures/fixture.h"

namespace fixture {
namespace {

class Source : public ShaderInstance {
 public:
  Source()
      : ShaderInstance(
            "uniform float seconds, untimed;\n"
            "void main() { fragColor = vec4(uv.x, fract(seconds / 10.0), untimed, 1.0); }\n") {}

 protected:
  void Uniforms(const kit::Shader& s) override {
    s.Set("seconds", timeKnown ? static_cast<float>(hostTime / 1000.0) : 0.0f);
    s.Set("untimed", timeKnown ? 0.0f : 1.0f);
  }
};

}  // namespace

Description Describe() {
  return Description("ZFSR", "Zul Fixture Src", ff::kTypeSource, 0, 0);
}

std::unique_ptr<Instance> MakeInstance() {
  return std::make_unique<Source>();
}

}  // namespace fixture
