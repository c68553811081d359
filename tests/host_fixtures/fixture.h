// A bare FFGL 2 plug-in for host tests: plugMain written out over one table of parameters, so
// that a fixture can offer what the kit does not (any plug-in type and input count, event,
// buffer, file and text parameters, parameter events, a thumbnail) and show in its picture
// whether the host handed it over right. Each fixture (one .cpp, one shared library) describes
// itself with Describe() and makes its instances with MakeInstance().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/ffgl.h"
#include "kit/screen_quad.h"
#include "kit/shader.h"

namespace fixture {

struct Param {
  std::string name;
  uint32_t type = ff::kParamStandard;
  float value = 0.0f;  // the default in the prototype
  float min = 0.0f, max = 1.0f;
  uint32_t usage = ff::kUsageStandard;
  std::vector<std::string> labels;      // option labels (element names)
  std::vector<float> elements;          // option values, or a buffer's contents
  std::vector<std::string> extensions;  // a file parameter's, without the dot
  std::string text;                     // text and file parameters
  std::string displayName;
  bool visible = true;
};

class Instance {
 public:
  virtual ~Instance() = default;
  // With the context current; the frame's program is built here.
  virtual bool InitGL() { return true; }
  virtual bool Frame(const ff::ProcessOpenGL& frame) = 0;
  virtual void ReleaseGL() {}
  // After the host changed parameter `index` (SET_PARAMETER or an element of it).
  virtual void Changed(uint32_t /*index*/) {}

  std::vector<Param> params;
  ff::Viewport viewport{0, 0, 0, 0};
  bool timeKnown = false;
  double hostTime = 0.0;  // as the host sent it
  uint32_t sampleRate = 0;
  std::vector<ff::ParamEventRecord> events;  // raised, not yet fetched by the host

  void Raise(uint32_t index, uint64_t flags) { events.push_back({index, flags}); }
};

struct Description {
  Description(const char* id4, const char* name16, uint32_t pluginType = ff::kTypeEffect,
              uint32_t minIn = 1, uint32_t maxIn = 1)
      : id(id4), name(name16), type(pluginType), minInputs(minIn), maxInputs(maxIn) {}
  const char* id = "ZF??";
  const char* name = "Zul Fixture";
  uint32_t type = ff::kTypeEffect;
  uint32_t minInputs = 1, maxInputs = 1;
  // A thumbnail of width x height, RGBA8 top row first; none when empty.
  uint32_t thumbnailWidth = 0, thumbnailHeight = 0;
  std::vector<uint8_t> thumbnail;
};

// Defined by each fixture.
Description Describe();
std::unique_ptr<Instance> MakeInstance();

// One full-screen fragment program over the screen quad (`uv` 0..1 from the bottom-left), with
// textures on units 0.. named input0, input1, ...
class Pass {
 public:
  bool Init(const std::string& fragment);
  void Release();
  // Draws into the bound framebuffer; `set` sends the uniforms with the program in use.
  template <typename SetUniforms>
  void Draw(const ff::ProcessOpenGL& frame, SetUniforms set) {
    Begin(frame);
    set(shader_);
    End(frame);
  }

 private:
  void Begin(const ff::ProcessOpenGL& frame);
  void End(const ff::ProcessOpenGL& frame);
  kit::Shader shader_;
  kit::ScreenQuad quad_;
};

// An instance whose frame is one fragment program, written after the lines every fixture's
// program starts with (the version, `in vec2 uv`, `out vec4 fragColor`).
class ShaderInstance : public Instance {
 public:
  explicit ShaderInstance(const std::string& body);
  bool InitGL() override { return pass_.Init(fragment_); }
  bool Frame(const ff::ProcessOpenGL& frame) override {
    pass_.Draw(frame, [this](const kit::Shader& s) { Uniforms(s); });
    return true;
  }
  void ReleaseGL() override { pass_.Release(); }

 protected:
  // The frame's uniforms, with the program in use.
  virtual void Uniforms(const kit::Shader& /*program*/) {}

 private:
  std::string fragment_;
  Pass pass_;
};

// A shader instance with one range parameter, "Amount" (1 by default), whose value the
// fragment text reads as `amount`; `colour` is the expression of the output's colour, from `c`,
// the input's premultiplied colour (alpha is kept).
class AmountInstance : public ShaderInstance {
 public:
  explicit AmountInstance(const std::string& colour)
      : ShaderInstance("uniform sampler2D input0;\n"
                       "uniform vec2 scale0;\n"
                       "uniform float amount;\n"
                       "void main() {\n"
                       "  vec4 c = texture(input0, uv * scale0);\n"
                       "  fragColor = vec4(" +
                       colour + ", c.a);\n}\n") {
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

}  // namespace fixture
