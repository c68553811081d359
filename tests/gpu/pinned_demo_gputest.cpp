// The whole plug-in over the demo scene against pictures it drew before the frame was made
// cheaper (tests/gpu/pinned/): a change for speed may move no output channel by more than one
// level of 255 anywhere. At 480 × 270 the fields are as large as for any 16:9 output, so a small
// output runs every field pass (mask, motion and the blobs it gives, physics and the inertia it
// drives) at full cost. The pins were drawn on llvmpipe; zink draws them within the same level.
//
// To pin the pictures of another build (on purpose, after a change of the picture):
//   ZUL_PIN_WRITE=1 ZUL_PIN_PLUGIN=path/to/Zul_Ripple.so zul_gpu_tests --gtest_filter='Pinned*'
// The files hold the premultiplied bytes as the host reads them back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/abi_test.h"
#include "tools/host/demo_scene.h"
#include "tools/host/image.h"

namespace zulhost {
namespace {

constexpr int kWidth = 480, kHeight = 270;
constexpr int kFrames = 48;  // 1.6 s at 30 fps: the figure walks, the blobs and the spring move
constexpr int kPinnedEvery = 12;

std::string PinnedPath(int frame) {
  return std::string(ZUL_SOURCE_DIR) + "/tests/gpu/pinned/demo_" + std::to_string(frame) + ".png";
}

class PinnedDemoGpuTest : public zultest::AbiTest {
 protected:
  std::string PluginPath() const override {
    const char* other = std::getenv("ZUL_PIN_PLUGIN");
    return other ? other : AbiTest::PluginPath();
  }
};

TEST_F(PinnedDemoGpuTest, DemoSceneStaysWithinOneLevel) {
  const bool write = std::getenv("ZUL_PIN_WRITE") != nullptr;
  std::string error;
  ASSERT_NE(Add(kWidth, kHeight), nullptr);

  Image picture, out;
  int compared = 0;
  for (int i = 0; i < kFrames; ++i) {
    const double t = i / 30.0;
    RenderDemoFrame(t, kWidth, kHeight, false, &picture);
    ASSERT_NO_FATAL_FAILURE(Frame(0, picture, t, 120.0)) << "frame " << i;
    // The host waits for each frame, so the blob readback (polled without waiting) finds the
    // previous frame's copy done on any driver: llvmpipe finishes every draw before the call
    // returns, a queueing driver (zink) would otherwise deliver the blobs a varying number of
    // frames later and the pictures would follow the queue's timing, not the plug-in's maths.
    glFinish();
    if ((i + 1) % kPinnedEvery != 0) continue;
    out = Read(0);
    if (write) {
      ASSERT_TRUE(WritePng(PinnedPath(i), out, &error)) << error;
      continue;
    }
    Image pinned;
    ASSERT_TRUE(ReadPng(PinnedPath(i), &pinned, &error)) << error;
    const ImageDiff d = CompareImages(out, pinned, 1);
    ASSERT_TRUE(d.sameSize) << "frame " << i;
    EXPECT_LE(d.maxAbs, 1) << "frame " << i << ": " << d.pixelsOver << " pixels over one level";
    ++compared;
  }
  if (!write) {
    EXPECT_EQ(compared, kFrames / kPinnedEvery);
  }
}

}  // namespace
}  // namespace zulhost
