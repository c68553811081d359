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

#include "support/gl_test.h"
#include "tools/host/contract.h"
#include "tools/host/demo_scene.h"
#include "tools/host/frame_io.h"
#include "tools/host/image.h"
#include "tools/host/instance.h"
#include "tools/host/plugin_library.h"

namespace zulhost {
namespace {

constexpr int kWidth = 480, kHeight = 270;
constexpr int kFrames = 48;  // 1.6 s at 30 fps: the figure walks, the blobs and the spring move
constexpr int kPinnedEvery = 12;

std::string PinnedPath(int frame) {
  return std::string(ZUL_SOURCE_DIR) + "/tests/gpu/pinned/demo_" + std::to_string(frame) + ".png";
}

class PinnedDemoGpuTest : public zultest::GpuTest {
 protected:
  void TearDown() override {
    if (instance_) instance_->Deinstantiate();
    instance_.reset();
    output_.Release();
    input_.Release();
    if (lib_) lib_->SetObserver(nullptr);
    checker_.Uninstall();
    lib_.reset();
    zultest::GpuTest::TearDown();
  }

  std::unique_ptr<PluginLibrary> lib_;
  ContractChecker checker_;
  std::unique_ptr<Instance> instance_;
  HostFramebuffer output_;
  InputTexture input_;
};

TEST_F(PinnedDemoGpuTest, DemoSceneStaysWithinOneLevel) {
  const char* other = std::getenv("ZUL_PIN_PLUGIN");
  const bool write = std::getenv("ZUL_PIN_WRITE") != nullptr;
  std::string error;
  lib_ = PluginLibrary::Load(other ? other : ZUL_PLUGIN_PATH, &error);
  ASSERT_TRUE(lib_) << error;
  ASSERT_TRUE(lib_->Initialise());
  checker_.Install();
  instance_ = Instance::Create(lib_.get(), {0, 0, kWidth, kHeight}, &checker_, &error);
  ASSERT_TRUE(instance_) << error;
  ASSERT_TRUE(output_.Create(kWidth, kHeight, &error)) << error;

  Image picture, out;
  int compared = 0;
  for (int i = 0; i < kFrames; ++i) {
    const double t = i / 30.0;
    RenderDemoFrame(t, kWidth, kHeight, false, &picture);
    ASSERT_TRUE(input_.Upload(picture, false, &error)) << error;
    ASSERT_TRUE(instance_->SetTime(t));
    instance_->SetBeat(120.0f, static_cast<float>(t * 0.5 - static_cast<int>(t * 0.5)));
    const ff::TextureRecord rec = input_.record();
    ASSERT_TRUE(instance_->Process(&rec, output_, &error)) << error;
    // The host waits for each frame, so the blob readback (polled without waiting) finds the
    // previous frame's copy done on any driver: llvmpipe finishes every draw before the call
    // returns, a queueing driver (zink) would otherwise deliver the blobs a varying number of
    // frames later and the pictures would follow the queue's timing, not the plug-in's maths.
    glFinish();
    if ((i + 1) % kPinnedEvery != 0) continue;
    ASSERT_TRUE(output_.Read(&out));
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
  EXPECT_FALSE(checker_.failed()) << checker_.failures();
  if (!write) {
    EXPECT_EQ(compared, kFrames / kPinnedEvery);
  }
}

}  // namespace
}  // namespace zulhost
