// An inversion of premultiplied colour (alpha minus colour), mixed in by "Amount" (1 by
// default), alpha kept. Its parameter has the tint fixture's name, so that a chain shows which
// plug-in a parameter reached.
#include "tests/host_fixtures/fixture.h"

namespace fixture {
namespace {

class Invert : public ShaderInstance {
 public:
  Invert()
      : ShaderInstance(
            "uniform sampler2D input0;\n"
            "uniform vec2 scale0;\n"
            "uniform float amount;\n"
            "void main() {\n"
            "  vec4 c = texture(input0, uv * scale0);\n"
            "  fragColor = vec4(mix(c.rgb, vec3(c.a) - c.rgb, amount), c.a);\n"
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
  return Description("ZFIV", "Zul Fixture Inv");
}

std::unique_ptr<Instance> MakeInstance() {
  return std::make_unique<Invert>();
}

}  // namespace fixture
