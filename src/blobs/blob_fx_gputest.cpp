// The blob readback on the GPU, in-process: when blobs appear, which copy a source change
// affects, tracking across GL re-initialisation, and the bindings the hook must leave alone.
// The host side calls glFinish between frames so that each copy has landed by the next frame;
// the plug-in itself never waits.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/ripple/qira_ripple.h"
#include "support/frame_host.h"
#include "support/gl_test.h"

namespace zul {
namespace {

using zultest::SetParam;

constexpr int kW = 128;
constexpr int kH = 72;

// A bright disc on a dark opaque picture.
zulhost::Image Disc(double cx, double cy, double radius) {
  zulhost::Image img(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool in = std::hypot(x + 0.5 - cx, y + 0.5 - cy) < radius;
      uint8_t* p = img.Pixel(x, y);
      p[0] = p[1] = p[2] = in ? 250 : 10;
      p[3] = 255;
    }
  }
  return img;
}

class BlobReadbackGpuTest : public zultest::GpuTest {
 protected:
  void SetUp() override {
    zultest::GpuTest::SetUp();
    host_.Prepare(kW, kH, Disc(40, 36, 12));
    ASSERT_EQ(fx_.InitGL(ff::Viewport{0, 0, kW, kH}), ff::kSuccess);
    SetParam(fx_, "Blob_Source", 1);  // "Bright": no motion warm-up to wait for
  }
  void TearDown() override {
    fx_.DeInitGL();
    host_.Release();
    zultest::GpuTest::TearDown();
  }
  void Frame() {
    ASSERT_EQ(host_.Frame(fx_, 1.0 + frames_ / 30.0), ff::kSuccess);
    ++frames_;
    glFinish();
  }

  QIRA_Ripple fx_;
  zultest::FrameHost host_;
  int frames_ = 0;
};

TEST_F(BlobReadbackGpuTest, BlobsAppearFromTheSecondFrame) {
  Frame();
  EXPECT_TRUE(fx_.Tracker().tracks().empty());
  Frame();
  ASSERT_EQ(fx_.Tracker().tracks().size(), 1u);
  const Track& t = fx_.Tracker().tracks()[0];
  EXPECT_FLOAT_EQ(t.alpha, 0.2f);
  EXPECT_EQ(t.id, 1);
  // The disc (centre 40/128 across, in the middle) lies in the box.
  EXPECT_LT(t.cur[0], 40.0f / kW);
  EXPECT_GT(t.cur[2], 40.0f / kW);
  EXPECT_LT(t.cur[1], 0.5f);
  EXPECT_GT(t.cur[3], 0.5f);
}

TEST_F(BlobReadbackGpuTest, SourceChangeAppliesToTheNextCopy) {
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(fx_.Tracker().detections().size(), 1u);
  EXPECT_LT(fx_.Tracker().detections()[0].area, 0.2f);

  SetParam(fx_, "Blob_Source", 2);  // "Person": the opaque picture is all person
  Frame();                          // reads the copy issued with "Bright"
  EXPECT_LT(fx_.Tracker().detections()[0].area, 0.2f);
  Frame();                          // reads the first "Person" copy
  ASSERT_EQ(fx_.Tracker().detections().size(), 1u);
  EXPECT_FLOAT_EQ(fx_.Tracker().detections()[0].area, 1.0f);
}

TEST_F(BlobReadbackGpuTest, TrackingGoesOnAfterGlReinitialisation) {
  for (int i = 0; i < 6; ++i) Frame();
  ASSERT_EQ(fx_.Tracker().tracks().size(), 1u);
  const int id = fx_.Tracker().tracks()[0].id;
  const float alpha = fx_.Tracker().tracks()[0].alpha;
  fx_.DeInitGL();
  ASSERT_EQ(fx_.InitGL(ff::Viewport{0, 0, kW, kH}), ff::kSuccess);
  Frame();  // no copy has landed yet: the kept detections match the kept track
  ASSERT_EQ(fx_.Tracker().tracks().size(), 1u);
  EXPECT_EQ(fx_.Tracker().tracks()[0].id, id);
  EXPECT_EQ(fx_.Tracker().tracks()[0].misses, 0);
  EXPECT_GT(fx_.Tracker().tracks()[0].alpha, alpha);
}

TEST_F(BlobReadbackGpuTest, PackBufferAlignmentAndFramebuffersAreLeftAsFound) {
  GLuint hostPack = 0;
  glGenBuffers(1, &hostPack);
  for (int i = 0; i < 3; ++i) {
    host_.Output().Bind();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, hostPack);
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    fx_.SetHostTime(1.0 + i / 30.0);
    ff::TextureRecord rec = host_.Record();
    ff::TextureRecord* list[] = {&rec};
    const ff::ProcessOpenGL frame{1, list, host_.Output().fbo()};
    ASSERT_EQ(fx_.ProcessOpenGL(frame), ff::kSuccess);
    GLint pack = 0, alignment = 0, draw = 0, read = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_EQ(static_cast<GLuint>(pack), hostPack);
    EXPECT_EQ(alignment, 2);
    EXPECT_EQ(static_cast<GLuint>(draw), host_.Output().fbo());
    EXPECT_EQ(static_cast<GLuint>(read), host_.Output().fbo());
    glFinish();
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteBuffers(1, &hostPack);
}

}  // namespace
}  // namespace zul
