// An event parameter and parameter events. "Flash" is an event: each press (a change from 0 to
// anything else) counts once, so a press that is never released stops counting. The count is
// the value of "Presses", which the plug-in sets itself and reports with a value event and a
// display-name event ("Presses (2)"); the first press shows "Extra" (a visibility event).
// The picture: red is Flash as it stands, green the count in tenths.
#include "tests/host_fixtures/fixture.h"

namespace fixture {
namespace {

enum : uint32_t { kFlash, kPresses, kExtra };

class Events : public ShaderInstance {
 public:
  Events()
      : ShaderInstance(
            "uniform float flash, presses;\n"
            "void main() { fragColor = vec4(flash, presses / 10.0, 0.0, 1.0); }\n") {
    Param flash;
    flash.name = "Flash";
    flash.type = ff::kParamEvent;
    Param presses;
    presses.name = "Presses";
    presses.max = 100.0f;
    Param extra;
    extra.name = "Extra";
    extra.visible = false;
    params = {flash, presses, extra};
  }
  void Changed(uint32_t index) override {
    if (index != kFlash) return;
    const bool down = params[kFlash].value != 0.0f;
    if (down && !wasDown_) {
      const float count = params[kPresses].value + 1.0f;
      params[kPresses].value = count;
      params[kPresses].displayName = "Presses (" + std::to_string(static_cast<int>(count)) + ")";
      Raise(kPresses, ff::kEventValue | ff::kEventDisplayName);
      if (!params[kExtra].visible) {
        params[kExtra].visible = true;
        Raise(kExtra, ff::kEventVisibility);
      }
    }
    wasDown_ = down;
  }

 protected:
  void Uniforms(const kit::Shader& s) override {
    s.Set("flash", params[kFlash].value);
    s.Set("presses", params[kPresses].value);
  }

 private:
  bool wasDown_ = false;
};

}  // namespace

Description Describe() {
  return Description("ZFEV", "Zul Fixture Evt");
}

std::unique_ptr<Instance> MakeInstance() {
  return std::make_unique<Events>();
}

}  // namespace fixture
