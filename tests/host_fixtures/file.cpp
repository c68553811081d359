// A file parameter that takes .png or .jpg, a text parameter, a colour (red, green and blue
// components) and a boolean. The picture: the colour while "Show" is on, black otherwise; the
// alpha is the caption's length in tenths (1 from ten characters on); a file name without one
// of its extensions (which a host should have refused) turns it white.
#include <algorithm>

#include "tests/host_fixtures/fixture.h"

namespace fixture {
namespace {

class FileParams : public ShaderInstance {
 public:
  FileParams() : ShaderInstance("uniform vec4 colour;\nvoid main() { fragColor = colour; }\n") {
    Param file;
    file.name = "Picture";
    file.type = ff::kParamFile;
    file.extensions = {"png", "jpg"};
    Param caption;
    caption.name = "Caption";
    caption.type = ff::kParamText;
    caption.text = "hello";
    Param red, green, blue, show;
    red.name = "Tint Red";
    red.type = ff::kParamRed;
    green.name = "Tint Green";
    green.type = ff::kParamGreen;
    blue.name = "Tint Blue";
    blue.type = ff::kParamBlue;
    show.name = "Show";
    show.type = ff::kParamBoolean;
    show.value = 1.0f;
    params = {file, caption, red, green, blue, show};
  }

 protected:
  void Uniforms(const kit::Shader& s) override {
    const std::string& name = params[0].text;
    const auto endsWith = [&name](const std::string& ext) {
      return name.size() > ext.size() &&
             name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    };
    const bool wrong = !name.empty() && !endsWith(".png") && !endsWith(".jpg") &&
                       !endsWith(".PNG") && !endsWith(".JPG");
    const float a = std::min(1.0f, static_cast<float>(params[1].text.size()) / 10.0f);
    const float show = params[5].value != 0.0f ? a : 0.0f;
    if (wrong) {
      glUniform4f(s.Uniform("colour"), 1.0f, 1.0f, 1.0f, 1.0f);
    } else {
      glUniform4f(s.Uniform("colour"), params[2].value * show, params[3].value * show,
                  params[4].value * show, a);
    }
  }
};

}  // namespace

Description Describe() {
  return Description("ZFFL", "Zul Fixture File");
}

std::unique_ptr<Instance> MakeInstance() {
  return std::make_unique<FileParams>();
}

}  // namespace fixture
