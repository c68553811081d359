// The blob readback on the GPU, in-process: when blobs appear and where, which field each
// source reads, which copy a source change affects, what each result of the fence poll does,
// a size change with a copy in flight, tracking across GL re-initialisation, and the bindings
// the hook must leave alone. The host side calls glFinish between frames so that each copy has
// landed by the next frame; the fence seam stands in for a GPU that is late or fails.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "effects/ripple/qira_ripple.h"
#include "support/fence_count.h"
#include "support/frame_host.h"
#include "support/gl_test.h"

namespace zul {
namespace {

using zultest::SetParam;

constexpr int kW = 128;
constexpr int kH = 72;

// A bright disc on a dark opaque picture; centre and radius in pixels of the picture, rows
// from the top as pictures are stored. radius 0: no disc.
zulhost::Image Disc(double cx, double cy, double radius, int w = kW, int h = kH) {
  zulhost::Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool in = std::hypot(x + 0.5 - cx, y + 0.5 - cy) < radius;
      uint8_t* p = img.Pixel(x, y);
      p[0] = p[1] = p[2] = in ? 250 : 10;
      p[3] = 255;
    }
  }
  return img;
}

// Where a picture position lies in uv (origin bottom-left, y up).
struct Uv {
  double u, v;
};
Uv ToUv(double cx, double cy, int w = kW, int h = kH) { return Uv{cx / w, 1.0 - cy / h}; }

// Two discs off the centre in both directions, far enough apart never to match one another.
constexpr double kAx = 40, kAy = 20, kBx = 92, kBy = 52, kRadius = 12;

::testing::AssertionResult CentredAt(const float box[4], Uv want) {
  const double u = (box[0] + box[2]) * 0.5, v = (box[1] + box[3]) * 0.5;
  if (std::fabs(u - want.u) < 0.03 && std::fabs(v - want.v) < 0.03) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "box centre (" << u << ", " << v << "), want ("
                                       << want.u << ", " << want.v << ")";
}
::testing::AssertionResult CentredAt(const Detection& d, Uv want) {
  const float box[4] = {d.x0, d.y0, d.x1, d.y1};
  return CentredAt(box, want);
}

class BlobReadbackGpuTest : public zultest::GpuTest {
 protected:
  void SetUp() override {
    zultest::GpuTest::SetUp();
    host_.Prepare(kW, kH, Disc(kAx, kAy, kRadius));
    fx_.UseFenceSyncs(&fences_);
    ASSERT_EQ(fx_.InitGL(ff::Viewport{0, 0, kW, kH}), ff::kSuccess);
    SetParam(fx_, "Blob_Source", 1);  // "Bright": no motion warm-up to wait for
    SetParam(fx_, "Edge_Smooth", 0);  // a new picture reaches the fields at once
  }
  void TearDown() override {
    fx_.DeInitGL();
    EXPECT_EQ(fences_.Live(), 0u) << "the clean hook left a fence behind";
    host_.Release();
    zultest::GpuTest::TearDown();
  }
  void Frame() {
    ASSERT_EQ(host_.Frame(fx_, 1.0 + frames_ / 30.0), ff::kSuccess);
    ++frames_;
    glFinish();
  }

  zultest::CountingFences fences_;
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
  // The disc sits left of the centre and in the upper half: a copy read upside down or
  // mirrored puts the box elsewhere.
  EXPECT_TRUE(CentredAt(t.cur, ToUv(kAx, kAy)));
}

// Each source reads its own field and channel, on a still opaque picture with one bright disc:
// the motion field holds nothing, the smoothed field's alpha-weighted luma the disc, its
// person mask the whole picture. "Person" on "Full Frame" reads what "Motion" reads.
TEST_F(BlobReadbackGpuTest, SourceAndScopePickTheField) {
  enum Seen { kNothing, kTheDisc, kEverything };
  const struct {
    const char* what;
    float source, scope;
    Seen seen;
  } cases[] = {
      {"Motion", 0, 1, kNothing},
      {"Bright", 1, 1, kTheDisc},
      {"Person", 2, 1, kEverything},
      {"Person on Full Frame", 2, 0, kNothing},
      {"Bright on Full Frame", 1, 0, kTheDisc},
      {"Motion on Full Frame", 0, 0, kNothing},
      {"Person again", 2, 1, kEverything},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetParam(fx_, "Blob_Source", c.source);
    SetParam(fx_, "Scope", c.scope);
    Frame();  // reads the copy issued with the previous choice
    Frame();  // reads the first copy of this one
    const std::vector<Detection>& d = fx_.Tracker().detections();
    switch (c.seen) {
      case kNothing:
        EXPECT_TRUE(d.empty());
        break;
      case kTheDisc:
        ASSERT_EQ(d.size(), 1u);
        EXPECT_TRUE(CentredAt(d[0], ToUv(kAx, kAy)));
        EXPECT_LT(d[0].area, 0.2f);
        break;
      case kEverything:
        ASSERT_EQ(d.size(), 1u);
        EXPECT_FLOAT_EQ(d[0].area, 1.0f);
        break;
    }
  }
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
  EXPECT_EQ(fences_.Live(), 1u);  // one copy is always in flight
  fx_.DeInitGL();
  EXPECT_EQ(fences_.Live(), 0u);  // the clean hook deletes the fence of that copy
  ASSERT_EQ(fx_.InitGL(ff::Viewport{0, 0, kW, kH}), ff::kSuccess);
  Frame();  // no copy has landed yet: the kept detections match the kept track
  ASSERT_EQ(fx_.Tracker().tracks().size(), 1u);
  EXPECT_EQ(fx_.Tracker().tracks()[0].id, id);
  EXPECT_EQ(fx_.Tracker().tracks()[0].misses, 0);
  EXPECT_GT(fx_.Tracker().tracks()[0].alpha, alpha);
  EXPECT_EQ(fences_.Live(), 1u);
}

// What one poll of the copy in flight decides for its frame. Before the poll, the detections
// and the one track show the disc at A; the copy polled was issued after the disc moved to B.
// Whatever the result, the frame polls once without waiting, tracks once (the track ages by
// one update) and leaves one copy in flight.
struct PollCase {
  const char* name;
  GLenum result;
  int frames;     // consecutive frames whose poll gives this result
  bool consumed;  // the copy is read: detections at B, and a new copy goes out
  bool dropped;   // the fence goes (read or failed), and a new copy goes out
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class PollResultGpuTest : public BlobReadbackGpuTest,
                          public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollResultGpuTest, DecidesTheFrame) {
  const PollCase& c = GetParam();
  Frame();  // copy 1 (disc at A)
  Frame();  // reads copy 1: a track at A
  host_.Upload(Disc(kBx, kBy, kRadius));
  Frame();  // reads copy 2 (A), issues copy 3 (B)
  ASSERT_EQ(fx_.Tracker().tracks().size(), 1u);
  ASSERT_EQ(fences_.Live(), 1u);
  const int polled = fences_.made;  // copy 3's
  const int made = fences_.made;
  const size_t polls = fences_.polls.size();
  const int id = fx_.Tracker().tracks()[0].id;
  const float age = fx_.Tracker().tracks()[0].age;

  for (int i = 1; i <= c.frames; ++i) {
    SCOPED_TRACE(i);
    fences_.script.push_back(c.result);
    Frame();
    ASSERT_EQ(fences_.polls.size(), polls + static_cast<size_t>(i)) << "one poll per frame";
    EXPECT_EQ(fences_.polls.back().fence, polled);
    EXPECT_EQ(!fences_.deleted.empty() && fences_.deleted.back() == polled, c.dropped);
    EXPECT_EQ(fences_.made, made + (c.dropped ? 1 : 0)) << "copies issued";
    EXPECT_EQ(fences_.Live(), 1u);
    const BlobTracker& t = fx_.Tracker();
    ASSERT_EQ(t.detections().size(), 1u);
    EXPECT_TRUE(CentredAt(t.detections()[0], c.consumed ? ToUv(kBx, kBy) : ToUv(kAx, kAy)));
    ASSERT_EQ(t.tracks().size(), c.consumed ? 2u : 1u);
    EXPECT_EQ(t.tracks()[0].id, id);
    EXPECT_EQ(t.tracks()[0].misses, c.consumed ? 1 : 0);
    EXPECT_NEAR(t.tracks()[0].age, age + i / 60.0f, 1e-5f);
  }
  // The GPU answers again: whichever copy is in flight now holds the disc at B.
  Frame();
  ASSERT_EQ(fx_.Tracker().detections().size(), 1u);
  EXPECT_TRUE(CentredAt(fx_.Tracker().detections()[0], ToUv(kBx, kBy)));
  EXPECT_EQ(fences_.Live(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Results, PollResultGpuTest,
    ::testing::Values(PollCase{"AlreadySignalled", GL_ALREADY_SIGNALED, 1, true, true},
                      PollCase{"ConditionSatisfied", GL_CONDITION_SATISFIED, 1, true, true},
                      PollCase{"NotReadyYet", GL_TIMEOUT_EXPIRED, 3, false, false},
                      PollCase{"WaitFailed", GL_WAIT_FAILED, 1, false, true}),
    [](const ::testing::TestParamInfo<PollCase>& p) { return std::string(p.param.name); });

// A copy still in flight when the field size changes is read and extracted with the size it
// was issued with; the next copy is made at the new size.
TEST_F(BlobReadbackGpuTest, SizeChangeWithACopyInFlight) {
  host_.Upload(Disc(0, 0, 0));
  Frame();  // copy 1: nothing (480 x 270 field)
  host_.Upload(Disc(kAx, kAy, kRadius));
  Frame();  // reads copy 1, issues copy 2 with the disc at A
  EXPECT_TRUE(fx_.Tracker().detections().empty());

  const int side = 96;  // a square picture: a 480 x 480 field
  const double cx = 70, cy = 74;
  fences_.script = {GL_TIMEOUT_EXPIRED, GL_TIMEOUT_EXPIRED};
  host_.Release();
  host_.Prepare(side, side, Disc(cx, cy, 9, side, side));
  fx_.Resize(ff::Viewport{0, 0, side, side});
  Frame();  // copy 2 in flight across the change
  Frame();
  EXPECT_EQ(fences_.made, 2);
  EXPECT_TRUE(fx_.Tracker().detections().empty());
  Frame();  // reads copy 2 as 480 x 270; issues copy 3 at 480 x 480
  ASSERT_EQ(fx_.Tracker().detections().size(), 1u);
  EXPECT_TRUE(CentredAt(fx_.Tracker().detections()[0], ToUv(kAx, kAy)));
  Frame();  // reads copy 3 as 480 x 480
  ASSERT_EQ(fx_.Tracker().detections().size(), 1u);
  EXPECT_TRUE(CentredAt(fx_.Tracker().detections()[0], ToUv(cx, cy, side, side)));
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
