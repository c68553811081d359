// Zul Alpha's whole frame in-process, at the edges: black, white, tiny, very wide and
// non-finite inputs, an input texture larger than its picture, odd viewports and every output
// mode, each with the host's state given back (the frame host checks it) and a valid output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "alpha/alpha_effect.h"
#include "support/frame_host.h"
#include "support/gl_test.h"
#include "tools/host/image.h"

namespace zul::alpha {
namespace {

using zulhost::Image;

Image Filled(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.Pixel(x, y);
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = a;
    }
  }
  return img;
}

// A premultiplied figure: an opaque disc of colour on a transparent frame.
Image Figure(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
      uint8_t* p = img.Pixel(x, y);
      if (dx * dx + dy * dy < 0.08f) {
        p[0] = 200;
        p[1] = 120;
        p[2] = static_cast<uint8_t>(x % 256);
        p[3] = 255;
      }
    }
  }
  return img;
}

// Every pixel finite, in 0..1, and premultiplied (colour at most alpha).
::testing::AssertionResult Valid(const std::vector<float>& px) {
  for (size_t i = 0; i < px.size(); i += 4) {
    const float a = px[i + 3];
    bool ok = std::isfinite(a) && a >= 0.0f && a <= 1.0f;
    for (int c = 0; c < 3; ++c) {
      ok = ok && std::isfinite(px[i + c]) && px[i + c] >= 0.0f && px[i + c] <= a + 1e-6f;
    }
    if (!ok) {
      return ::testing::AssertionFailure() << "pixel " << i / 4 << " is (" << px[i] << ", "
                                           << px[i + 1] << ", " << px[i + 2] << ", " << a << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

using AlphaFrameTest = zultest::FrameHostTest;

TEST_F(AlphaFrameTest, BadInputsGiveAValidOutput) {
  struct Case {
    const char* name;
    int w, h;
    Image picture;
  } cases[] = {
      {"black", 64, 36, Filled(64, 36, 0, 0, 0, 255)},
      {"white", 64, 36, Filled(64, 36, 255, 255, 255, 255)},
      {"transparent", 64, 36, Filled(64, 36, 0, 0, 0, 0)},
      {"1 x 1", 1, 1, Filled(1, 1, 255, 255, 255, 255)},
      {"4096 x 16", 4096, 16, Figure(4096, 16)},
      {"16 x 4096", 16, 4096, Figure(16, 4096)},
  };
  for (const Case& c : cases) {
    for (const float mode : {0.0f, 1.0f, 2.0f}) {
      SCOPED_TRACE(std::string(c.name) + ", Output " + std::to_string(mode));
      host_.Prepare(c.w, c.h, c.picture, false, true);
      AlphaEffect fx;
      ASSERT_EQ(fx.InitGL({0, 0, static_cast<uint32_t>(c.w), static_cast<uint32_t>(c.h)}),
                ff::kSuccess);
      zultest::SetParam(fx, "Output", mode);
      zultest::SetParam(fx, "Grow", 0.5f);
      for (int i = 0; i < 3; ++i) ASSERT_EQ(host_.Frame(fx, 1.0 + i / 60.0), ff::kSuccess);
      EXPECT_TRUE(Valid(host_.ReadFloats()));
      fx.DeInitGL();
      host_.Release();
    }
  }
}

// A host may hand over a float texture full of NaN and infinities; the output stays finite,
// and a black, transparent matte (the network sees nobody).
TEST_F(AlphaFrameTest, NonFiniteInputGivesAFiniteOutput) {
  const int w = 48, h = 32;
  host_.Prepare(w, h, Filled(w, h, 100, 100, 100, 255), false, true);
  zultest::Image texels(w, h);
  for (size_t i = 0; i < texels.Data().size(); ++i) {
    texels.Data()[i] = i % 7 == 0 ? std::numeric_limits<float>::infinity()
                                  : std::numeric_limits<float>::quiet_NaN();
  }
  const zultest::Texture input(texels, GL_RGBA32F);
  const GLuint tex = input.Id();
  const ff::TextureRecord record{static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                 static_cast<uint32_t>(w), static_cast<uint32_t>(h), tex};
  for (const float mode : {0.0f, 1.0f, 2.0f}) {
    SCOPED_TRACE("Output " + std::to_string(mode));
    AlphaEffect fx;
    ASSERT_EQ(fx.InitGL({0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}), ff::kSuccess);
    zultest::SetParam(fx, "Output", mode);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(host_.Frame(fx, 1.0 + i / 60.0, &record), ff::kSuccess);
    const std::vector<float> out = host_.ReadFloats();
    EXPECT_TRUE(Valid(out));
    fx.DeInitGL();
  }
}

// A picture in the corner of a larger texture (HardwareWidth, HardwareHeight above Width,
// Height) gives the same output as the picture in a texture of its own size. Overlay shows the
// picture whatever the network finds in it, so that a wrong mapping shows too.
TEST_F(AlphaFrameTest, PaddedInputGivesTheSameOutput) {
  const int w = 90, h = 50;
  std::vector<float> outputs[2];
  for (int padded = 0; padded < 2; ++padded) {
    host_.Prepare(w, h, Figure(w, h), padded == 1, true);
    AlphaEffect fx;
    ASSERT_EQ(fx.InitGL({0, 0, w, h}), ff::kSuccess);
    zultest::SetParam(fx, "Output", 2.0f);
    zultest::SetParam(fx, "Zoom", 1.5f);
    zultest::SetParam(fx, "Center_X", 0.4f);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(host_.Frame(fx, 1.0 + i / 60.0), ff::kSuccess);
    outputs[padded] = host_.ReadFloats();
    fx.DeInitGL();
    host_.Release();
  }
  ASSERT_EQ(outputs[0].size(), outputs[1].size());
  float worst = 0.0f;
  size_t where = 0;
  for (size_t i = 0; i < outputs[0].size(); ++i) {
    const float d = std::fabs(outputs[0][i] - outputs[1][i]);
    if (d > worst) {
      worst = d;
      where = i;
    }
  }
  EXPECT_LT(worst, 2e-3f) << "at pixel (" << where / 4 % w << ", " << where / 4 / w
                          << "), channel " << where % 4;
  // The picture is there: the disc's red shows in the middle of the frame.
  EXPECT_GT(outputs[0][(static_cast<size_t>(h / 2) * w + w / 2) * 4], 0.5f);
}

TEST_F(AlphaFrameTest, OddViewportsRender) {
  const ff::Viewport viewports[] = {{0, 0, 1, 1},    {0, 0, 0, 0},     {0, 0, 4096, 1},
                                    {0, 0, 1, 4096}, {0, 0, 17, 4000}, {0, 0, 0, 64}};
  for (const ff::Viewport& v : viewports) {
    const std::string what = std::to_string(v.width) + "x" + std::to_string(v.height);
    const int w = std::max(1u, v.width), h = std::max(1u, v.height);
    host_.Prepare(w, h, Figure(w, h), false, true);
    AlphaEffect fx;
    ASSERT_EQ(fx.InitGL(v), ff::kSuccess) << what;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(host_.Frame(fx, 1.0 + i / 60.0), ff::kSuccess) << what;
    EXPECT_TRUE(Valid(host_.ReadFloats())) << what;
    fx.DeInitGL();
    host_.Release();
  }
}

}  // namespace
}  // namespace zul::alpha
