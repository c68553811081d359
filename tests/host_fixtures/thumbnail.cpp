// A plug-in with a thumbnail: 4 x 2 pixels, red, green, blue and white above, then the same
// at half alpha (straight). Its frames copy the input.
#include "tests/host_fixtures/fixture.h"

namespace fixture {

Description Describe() {
  Description d("ZFTH", "Zul Fixture Thmb");
  d.thumbnailWidth = 4;
  d.thumbnailHeight = 2;
  d.thumbnail = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255,
                 255, 0, 0, 128, 0, 255, 0, 128, 0, 0, 255, 128, 255, 255, 255, 128};
  return d;
}

std::unique_ptr<Instance> MakeInstance() {
  return std::make_unique<ShaderInstance>(
      "uniform sampler2D input0;\n"
      "uniform vec2 scale0;\n"
      "void main() { fragColor = texture(input0, uv * scale0); }\n");
}

}  // namespace fixture
