// Blit program: copies its source unchanged at the same size and scales it up with linear
// filtering at a larger one.
#include <random>

#include "support/gl_test.h"
#include "zul_glsl.h"

namespace {

using zultest::Image;

class BlitPassTest : public zultest::GpuTest {
 protected:
  zultest::Program program_{zul::glsl::blit_frag};
};

TEST_F(BlitPassTest, CopiesAndScales) {
  struct Case {
    const char* name;
    int srcW, srcH, dstW, dstH;
    GLenum format;
  };
  const Case cases[] = {
      {"same size, RGBA8 as the shared target", 16, 8, 16, 8, GL_RGBA8},
      {"same size, float", 13, 7, 13, 7, GL_RGBA32F},
      {"render scale 50%", 8, 5, 16, 10, GL_RGBA32F},
  };
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image src(c.srcW, c.srcH);
    for (float& v : src.Data()) v = unit(rng);
    src = src.QuantizedTo(c.format);
    const zultest::Texture srcTex(src, c.format);
    zultest::Target out(c.dstW, c.dstH, c.format);
    ASSERT_TRUE(zultest::RunPass(program_, out, {{"src", srcTex.Id()}}, {}));
    Image want(c.dstW, c.dstH);
    for (int y = 0; y < c.dstH; ++y) {
      for (int x = 0; x < c.dstW; ++x) want.Set(x, y, src.Sample(want.U(x), want.V(y)));
    }
    const bool sameSize = c.srcW == c.dstW && c.srcH == c.dstH;
    // Same size: bit for bit. Scaled: the filter's weights are not exact on every driver.
    EXPECT_TRUE(zultest::ImagesNear(out.Read(), want, sameSize ? 1e-6f : 2e-3f, 0.0f));
  }
}

}  // namespace
