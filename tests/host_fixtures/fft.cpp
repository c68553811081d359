// An FFT buffer parameter: 8 bins the host fills, one value per element, low frequencies
// first. The picture: red is the mean of the bins, green 1 once the host sent a sample rate.
// A host that never fills the buffer leaves it black.
#include "tests/host_fixtures/fixture.h"

namespace fixture {
namespace {

class Spectrum : public ShaderInstance {
 public:
  Spectrum()
      : ShaderInstance(
            "uniform float level, rate;\n"
            "void main() { fragColor = vec4(level, rate, 0.0, 1.0); }\n") {
    Param spectrum;
    spectrum.name = "Spectrum";
    spectrum.type = ff::kParamBuffer;
    spectrum.usage = ff::kUsageFFT;
    spectrum.elements.assign(8, 0.0f);
    params = {spectrum};
  }

 protected:
  void Uniforms(const kit::Shader& s) override {
    float sum = 0.0f;
    for (float bin : params[0].elements) sum += bin;
    s.Set("level", sum / static_cast<float>(params[0].elements.size()));
    s.Set("rate", sampleRate > 0 ? 1.0f : 0.0f);
  }
};

}  // namespace

Description Describe() {
  return Description("ZFFT", "Zul Fixture FFT");
}

std::unique_ptr<Instance> MakeInstance() {
  return std::make_unique<Spectrum>();
}

}  // namespace fixture
