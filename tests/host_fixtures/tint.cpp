// A tint: the input's colour times (1, 0.5, 0.25), mixed in by "Amount" (1 by default), alpha
// kept. With the invert fixture it shows that a chain hands each plug-in the one before's
// output: the order of the two changes the picture.
#include "tests/host_fixtures/fixture.h"

namespace fixture {
namespace {

class Tint : public ShaderInstance {
 public:
  Tint()
      : ShaderInstance(
            "uniform sampler2D input0;\n"
            "uniform vec2 scale0;\n"
            "uniform float amount;\n"
            "void main() {\n"
            "  vec4 c = texture(input0, uv * scale0);\n"
            "  fragColor = vec4(c.rgb * mix(vec3(1.0), vec3(1.0, 0.5, 0.25), amount), c.a);\n"
            "}\n") {
    Param amount;
    amount.name = "Amount";
    amount.value = 1.0f;
    params = {amount};
  }

 protected:
  void Uniforms(const kit::Shader& s) override {
    glUniform1f(s.Uniform("amount"), params[0].value);
  }
};

}  // namespace

Description Describe() {
  return Description("ZFTN", "Zul Fixture Tint");
}

std::unique_ptr<Instance> MakeInstance() {
  return std::make_unique<Tint>();
}

}  // namespace fixture
