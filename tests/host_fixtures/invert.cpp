// An inversion of premultiplied colour (alpha minus colour), mixed in by "Amount" (1 by
// default), alpha kept. Its parameter has the tint fixture's name, so that a chain shows which
// plug-in a parameter reached.
#include "tests/host_fixtures/fixture.h"

namespace fixture {

Description Describe() {
  return Description("ZFIV", "Zul Fixture Inv");
}

std::unique_ptr<Instance> MakeInstance() {
  return std::make_unique<AmountInstance>("mix(c.rgb, vec3(c.a) - c.rgb, amount)");
}

}  // namespace fixture
