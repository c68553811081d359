// A plug-in built on the kit alone: it draws its input unchanged. It tests the kit and zulhost
// across the ABI before any effect exists, and it is the baseline that benchmarks divide by.
// Its parameters exercise each kind the kit offers.
#include <memory>

#include "kit/plugin.h"
#include "kit/registration.h"
#include "kit/scoped.h"

namespace {

class PassThrough : public kit::Effect {
 public:
  PassThrough() {
    SetInputCounts(1, 1);
    AddRangeParam("Gain", 1.0f, 0.0f, 2.0f);
    AddOptionParam("Channel_Mode", {"Normal", "Swap RB", "Alpha Only"}, 0);
    AddBoolParam("Invert", false);
    for (auto& p : Params().All()) {
      for (char& c : p.displayName) c = c == '_' ? ' ' : c;
    }
    SetFragmentShader(
        "void main() {\n"
        "  vec4 c = texture(inputTexture, i_uv);\n"
        "  if (Channel_Mode > 1.5) c = vec4(c.a);\n"
        "  else if (Channel_Mode > 0.5) c = c.bgra;\n"
        "  if (Invert) c.rgb = c.a - c.rgb;\n"
        "  fragColor = vec4(clamp(c.rgb * Gain, vec3(0.0), vec3(c.a)), c.a);\n"
        "}\n");
  }

 protected:
  ff::Result Render(const ff::ProcessOpenGL& frame) override {
    if (frame.numInputTextures < 1 || frame.inputTextures == nullptr ||
        frame.inputTextures[0] == nullptr) {
      return ff::kFail;
    }
    const ff::TextureRecord& in = *frame.inputTextures[0];
    if (in.Width == 0 || in.Height == 0 || in.HardwareWidth < in.Width ||
        in.HardwareHeight < in.Height) {
      return ff::kFail;
    }
    mainShader_.Set("maxUV", static_cast<float>(in.Width) / static_cast<float>(in.HardwareWidth),
                    static_cast<float>(in.Height) / static_cast<float>(in.HardwareHeight));
    mainShader_.SetInt("inputTexture", 0);
    kit::ScopedTexture input(0, in.Handle);
    quad_.Draw();
    return ff::kSuccess;
  }
};

std::unique_ptr<kit::Plugin> Make() { return std::make_unique<PassThrough>(); }

kit::PluginDescriptor Descriptor() {
  kit::PluginDescriptor d;
  d.id = "ZKPT";
  d.name = "Zul PassThrough";
  d.type = ff::kTypeEffect;
  d.description = "Draws its input unchanged";
  d.factory = &Make;
  return d;
}

const kit::PluginRegistrar registrar(Descriptor());

}  // namespace
