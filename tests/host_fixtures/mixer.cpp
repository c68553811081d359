// A mixer: adds its two inputs (premultiplied, clipped at 1). With one input, or the first
// input given twice, its picture shows it.
#include "tests/host_fixtures/fixture.h"

namespace fixture {

Description Describe() {
  return Description("ZFMX", "Zul Fixture Mix", ff::kTypeMixer, 2, 2);
}

std::unique_ptr<Instance> MakeInstance() {
  return std::make_unique<ShaderInstance>(
      "uniform sampler2D input0, input1;\n"
      "uniform vec2 scale0, scale1;\n"
      "void main() {\n"
      "  fragColor = min(texture(input0, uv * scale0) + texture(input1, uv * scale1), 1.0);\n"
      "}\n");
}

}  // namespace fixture
