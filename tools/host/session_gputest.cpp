// The host session: how strictly it holds a plug-in to the host contract, and its teardown
// with layers of several plug-ins at once.
#include <gtest/gtest.h>

#include <string>

#include "support/gl_object_count.h"
#include "support/gl_test.h"
#include "tools/host/demo_scene.h"
#include "tools/host/session.h"

namespace zulhost {
namespace {

using zultest::GlObjectCount;

class SessionGpuTest : public zultest::GpuTest {};

// A GL error the host leaves pending before a frame is found by the checker's look before the
// first call: kept by a watching session, fatal to the frame in a strict one, unseen without a
// checker.
TEST_F(SessionGpuTest, OnlyAStrictSessionFailsAFrameOnABrokenContract) {
  struct Case {
    const char* what;
    ContractCheck check;
    bool frameOk, found;
  } cases[] = {
      {"off", ContractCheck::kOff, true, false},
      {"watch", ContractCheck::kWatch, true, true},
      {"strict", ContractCheck::kStrict, false, true},
  };
  Image picture;
  RenderDemoFrame(1.0, 32, 18, false, &picture);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session(c.check);
    std::string error;
    const LoadedPlugin* plugin = session.Load(ZUL_PASSTHROUGH_PATH, &error);
    ASSERT_NE(plugin, nullptr) << error;
    Layer* layer = session.Add(*plugin, 32, 18, &error);
    ASSERT_NE(layer, nullptr) << error;
    ASSERT_TRUE(layer->Upload(picture, false, &error)) << error;
    EXPECT_TRUE(layer->Frame(1.0, 120.0, &error)) << error;
    EXPECT_TRUE(layer->answers().time);
    EXPECT_TRUE(layer->answers().beat);
    EXPECT_FALSE(session.checker().failed()) << session.checker().failures();

    glEnable(0xFFFF);  // GL_INVALID_ENUM, the host's own
    error.clear();
    EXPECT_EQ(layer->Frame(1.1, 0.0, &error), c.frameOk);
    EXPECT_EQ(error, c.frameOk ? "" : "the host contract was broken");
    EXPECT_FALSE(layer->answers().beat) << "no beat information at 0 bpm";
    EXPECT_EQ(session.checker().failed(), c.found) << session.checker().failures();
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_TRUE(session.Close());
  }
}

// Layers of two plug-ins side by side, one removed early: Close deinstantiates the rest while
// the checker still sees the calls, detaches it before the libraries are deinitialised, and
// leaves no GL object behind.
TEST_F(SessionGpuTest, CloseReleasesEveryLayerOfEveryPlugInInOrder) {
  const GlObjectCount before = GlObjectCount::Now();
  Session session(ContractCheck::kWatch);
  std::string error;
  const LoadedPlugin* passThrough = session.Load(ZUL_PASSTHROUGH_PATH, &error);
  ASSERT_NE(passThrough, nullptr) << error;
  const LoadedPlugin* ripple = session.Load(ZUL_PLUGIN_PATH, &error);
  ASSERT_NE(ripple, nullptr) << error;
  EXPECT_EQ(ripple->identity.name, "Zul Ripple");
  Layer* layers[] = {session.Add(*passThrough, 40, 30, &error),
                     session.Add(*ripple, 40, 30, &error),
                     session.Add(*ripple, 24, 16, &error, true)};
  for (Layer* layer : layers) {
    ASSERT_NE(layer, nullptr) << error;
    Image picture;
    RenderDemoFrame(1.0, layer->output().width(), layer->output().height(), true, &picture);
    ASSERT_TRUE(layer->Upload(picture, false, &error)) << error;
    ASSERT_TRUE(layer->Frame(1.0, 120.0, &error)) << error;
  }
  EXPECT_EQ(&layers[1]->plugin(), ripple);
  EXPECT_TRUE(session.Remove(layers[0]));
  ASSERT_EQ(session.layerCount(), 2u);
  EXPECT_EQ(&session.layer(0), layers[1]);

  const uint64_t calls = session.checker().calls();
  EXPECT_TRUE(session.Close());
  EXPECT_EQ(session.checker().calls(), calls + 2) << "the two DEINSTANTIATE_GL calls only";
  EXPECT_FALSE(session.checker().failed()) << session.checker().failures();
  EXPECT_EQ(session.layerCount(), 0u);
  EXPECT_EQ(GlObjectCount::Now(), before);
  EXPECT_TRUE(session.Close());
}

}  // namespace
}  // namespace zulhost
