// A tint: the input's colour times (1, 0.5, 0.25), mixed in by "Amount" (1 by default), alpha
// kept. With the invert fixture it shows that a chain hands each plug-in the one before's
// output: the order of the two changes the picture.
#include "tests/host_fixtures/fixture.h"

namespace fixture {

Description Describe() {
  return Description("ZFTN", "Zul Fixture Tint");
}

std::unique_ptr<Instance> MakeInstance() {
  return std::make_unique<AmountInstance>("c.rgb * mix(vec3(1.0), vec3(1.0, 0.5, 0.25), amount)");
}

}  // namespace fixture
