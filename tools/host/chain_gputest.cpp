// Chains of plug-ins as a host runs them: each layer draws on the previous layer's output
// (premultiplied, as it was drawn), in order, also after a resize; and the pass-through built
// into zulhost gives back its input under the strict host contract.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/gl_test.h"
#include "tools/host/builtin_passthrough.h"
#include "tools/host/chain.h"
#include "tools/host/demo_scene.h"
#include "tools/host/session.h"

namespace zulhost {
namespace {

class ChainGpuTest : public zultest::GpuTest {};

// One premultiplied colour everywhere.
Image Uniform(int w, int h, const uint8_t rgba[4]) {
  Image image(w, h);
  for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = rgba[i % 4];
  return image;
}

// What the fixtures do to premultiplied colour, each step stored as 8 bits as the host's
// framebuffer stores it.
int Tint(int c, int channel) {
  const float factor[3] = {1.0f, 0.5f, 0.25f};
  return static_cast<int>(std::lround(c * factor[channel]));
}
int Invert(int c, int alpha) {
  return alpha - c;
}

TEST_F(ChainGpuTest, EachPlugInDrawsOnTheOutputOfTheOneBefore) {
  const std::string tint = ZUL_FIXTURE_DIR "/fixture_tint.so";
  const std::string invert = ZUL_FIXTURE_DIR "/fixture_invert.so";
  // Half transparent: the handover must keep premultiplied colour as it is.
  const uint8_t input[4] = {120, 100, 60, 128};
  struct Case {
    const char* what;
    std::vector<std::string> chain;  // "builtin": the pass-through built into zulhost
    int (*expected)(int c, int channel, int alpha);
  } cases[] = {
      {"tint then invert",
       {tint, invert},
       [](int c, int k, int a) { return Invert(Tint(c, k), a); }},
      {"invert then tint",
       {invert, tint},
       [](int c, int k, int a) { return Tint(Invert(c, a), k); }},
      {"built-in pass-through then tint then pass-through",
       {"builtin", tint, "builtin"},
       [](int c, int k, int) { return Tint(c, k); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session(ContractCheck::kStrict);
    Chain chain(&session);
    std::string error;
    for (const std::string& path : c.chain) {
      const LoadedPlugin* plugin =
          path == "builtin"
              ? session.LoadBuiltIn(kBuiltInPassThroughName, &BuiltInPassThroughMain, &error)
              : session.Load(path, &error);
      ASSERT_NE(plugin, nullptr) << error;
      ASSERT_NE(chain.Add(*plugin, 24, 12, &error), nullptr) << error;
    }
    ASSERT_TRUE(chain.first().Upload(Uniform(24, 12, input), false, &error)) << error;
    // Twice, the second time after a resize: the links follow the new framebuffers.
    for (int round = 0; round < 2; ++round) {
      if (round == 1) {
        ASSERT_TRUE(chain.Resize(10, 6, &error)) << error;
      }
      ASSERT_TRUE(chain.Frame(0.1 * round, 120.0, &error)) << error;
      Image out;
      ASSERT_TRUE(chain.output().Read(&out));
      ASSERT_EQ(out.width, round == 0 ? 24 : 10);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(out.Pixel(out.width / 2, out.height / 2)[k], c.expected(input[k], k, input[3]),
                    1)
            << "channel " << k << ", round " << round;
        EXPECT_NEAR(out.Pixel(0, 0)[k], c.expected(input[k], k, input[3]), 1) << "corner";
      }
      EXPECT_EQ(out.Pixel(1, 1)[3], input[3]);
    }
    EXPECT_TRUE(chain.Remove());
    EXPECT_TRUE(session.Close());
    EXPECT_FALSE(session.checker().failed()) << session.checker().failures();
  }
}

// The built-in baseline reads the picture inside a padded texture too, and keeps the contract.
TEST_F(ChainGpuTest, BuiltInPassThroughGivesBackItsInput) {
  for (const bool padded : {false, true}) {
    SCOPED_TRACE(padded ? "padded input" : "input of the picture's size");
    Session session(ContractCheck::kStrict);
    std::string error;
    const LoadedPlugin* plugin =
        session.LoadBuiltIn(kBuiltInPassThroughName, &BuiltInPassThroughMain, &error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(plugin->identity.type, ff::kTypeEffect);
    EXPECT_EQ(plugin->identity.minInputs, 1u);
    EXPECT_EQ(plugin->identity.maxInputs, 1u);
    Layer* layer = session.Add(*plugin, 37, 21, &error);
    ASSERT_NE(layer, nullptr) << error;
    Image picture, out;
    RenderDemoFrame(1.0, 37, 21, false, &picture);
    ASSERT_TRUE(layer->Upload(picture, padded, &error)) << error;
    ASSERT_TRUE(layer->Frame(1.0, 120.0, &error)) << error;
    ASSERT_TRUE(layer->output().Read(&out));
    EXPECT_EQ(out.rgba, picture.rgba);
    EXPECT_TRUE(session.Close());
    EXPECT_FALSE(session.checker().failed()) << session.checker().failures();
  }
}

}  // namespace
}  // namespace zulhost
