// The embedded models on the GPU against the CPU reference (net/reference.h) on a real
// photograph: every layer within float16 rounding of the reference's layer on the GPU's own
// inputs, and the mask of the whole run within a mean absolute difference of 0.002 of the
// reference's float32 run. Also what a frame leaves behind: the bindings, the viewport, no GL
// error, and a mask only of probabilities.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "net/gpu_plan.h"
#include "net/gpu_runner.h"
#include "net/models.h"
#include "net/net_gputest_support.h"
#include "net/reference.h"
#include "net/segmenter.h"
#include "support/gl_test.h"

namespace zul::net {
namespace {

using zultest::Image;

// Debian's python-matplotlib-data: a head-and-shoulders portrait, 512 × 600.
constexpr const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

struct Photo {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top-down
};

bool LoadPhoto(const char* path, Photo* photo) {
  int channels = 0;
  stbi_uc* data = stbi_load(path, &photo->width, &photo->height, &channels, 4);
  if (data == nullptr) return false;
  photo->rgba.assign(data, data + static_cast<size_t>(photo->width) * photo->height * 4);
  stbi_image_free(data);
  return true;
}

// The photo as a GL texture would hold it: rows bottom-up.
Image ToImage(const Photo& photo) {
  Image image(photo.width, photo.height);
  for (int y = 0; y < photo.height; ++y) {
    for (int x = 0; x < photo.width; ++x) {
      const uint8_t* p = &photo.rgba[(static_cast<size_t>(y) * photo.width + x) * 4];
      image.Set(x, photo.height - 1 - y,
                {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f});
    }
  }
  return image;
}

class SegmenterModelTest : public zultest::GpuTest {
 protected:
  void TearDown() override {
    segmenter_.Release();
    runner_.Release();
    cache_.Release();
    zultest::GpuTest::TearDown();
  }
  Segmenter segmenter_;
  ProgramCache cache_;
  GraphRunner runner_;
};

TEST_F(SegmenterModelTest, BothModelsMatchTheReferenceLayerByLayerOnAPortrait) {
  Photo photo;
  ASSERT_TRUE(LoadPhoto(kPortrait, &photo)) << kPortrait << " (python-matplotlib-data)";
  const zultest::Texture texture(ToImage(photo), GL_RGBA8);
  const PictureView view{photo.rgba.data(), photo.width, photo.height, 0, false};
  const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (ModelId id : {ModelId::kGeneral, ModelId::kLandscape}) {
    SCOPED_TRACE(ModelName(id));
    const Graph& graph = ModelGraph(id);
    ASSERT_TRUE(runner_.Build(graph, &cache_, ModelName(id)));
    ASSERT_TRUE(runner_.Run(texture.Id(), whole));
    ReferenceRun gpu;
    gpu.tensors = test::ReadRun(runner_, graph);
    // The input: as the reference prepares it, within the driver's 8-bit filter weights.
    const std::vector<float> input = PrepareInput(view, graph.tensors[graph.input]);
    float worstInput = 0.0f;
    for (size_t i = 0; i < input.size(); ++i) {
      worstInput = std::max(worstInput, std::fabs(gpu.tensors[graph.input][i] - input[i]));
    }
    EXPECT_LT(worstInput, 6e-3f);
    // Every pass on the GPU's inputs.
    test::ExpectPassesMatch(
        runner_, graph, [](const Graph& g, const Layer& layer, std::vector<std::vector<float>>* t) {
          ReferenceRun one;
          one.tensors = std::move(*t);
          RunReferenceLayer(g, layer, &one);
          *t = std::move(one.tensors);
        });
    if (HasFatalFailure()) return;
    // The whole run against the reference's float32 run from the same input.
    ReferenceRun reference;
    std::string error;
    ASSERT_TRUE(RunReference(graph, gpu.tensors[graph.input], &reference, &error)) << error;
    const std::vector<float>& want = reference.tensors[static_cast<size_t>(graph.output)];
    const std::vector<float>& got = gpu.tensors[static_cast<size_t>(graph.output)];
    double sum = 0.0;
    int person = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      sum += std::fabs(got[i] - want[i]);
      person += got[i] > 0.5f ? 1 : 0;
    }
    EXPECT_LT(sum / static_cast<double>(want.size()), 0.002);
    // A portrait: the person fills a good part of the frame, not all of it.
    EXPECT_GT(person, static_cast<int>(want.size() / 5));
    EXPECT_LT(person, static_cast<int>(want.size() * 9 / 10));
    runner_.Release();
  }
}

TEST_F(SegmenterModelTest, SegmenterLeavesTheContextAsItFoundIt) {
  const Image flat(64, 48, {0.5f, 0.5f, 0.5f, 1.0f});
  const zultest::Texture texture(flat, GL_RGBA8);
  glViewport(3, 5, 17, 11);
  const float region[4] = {0.25f, 0.0f, 0.75f, 1.0f};
  for (ModelId id : {ModelId::kLandscape, ModelId::kGeneral}) {
    SCOPED_TRACE(ModelName(id));
    ASSERT_TRUE(segmenter_.Build(id));
    ASSERT_TRUE(segmenter_.Run(id, texture.Id(), region));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[2], 17);
    GLint value = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_SAMPLER_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const TensorShape& out = ModelGraph(id).tensors[static_cast<size_t>(ModelGraph(id).output)];
    EXPECT_EQ(segmenter_.MaskWidth(), out.width);
    EXPECT_EQ(segmenter_.MaskHeight(), out.height);
    const Image mask = zultest::ReadTexture(segmenter_.MaskTexture(), out.width, out.height);
    for (int i = 0; i < out.width * out.height; ++i) {
      const float p = mask.Data()[static_cast<size_t>(i) * 4];
      ASSERT_TRUE(p >= 0.0f && p <= 1.0f) << p;
    }
  }
  glViewport(0, 0, 1, 1);
  // Bad calls do nothing and fail.
  EXPECT_FALSE(segmenter_.Run(ModelId::kGeneral, 0, region));
  EXPECT_FALSE(segmenter_.Run(ModelId::kGeneral, texture.Id(), nullptr));
  EXPECT_FALSE(segmenter_.Build(static_cast<ModelId>(7)));
}

// Pictures a host may hand over: the mask stays a probability everywhere, and a picture with
// nobody in it gives an empty one.
TEST_F(SegmenterModelTest, OddPicturesGiveAValidMask) {
  struct Case {
    const char* name;
    int width, height;
    GLenum format;
    float value;
    bool empty;  // nobody there: at most 1 % of the mask above 0.5
    float region[4];
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"black", 64, 36, GL_RGBA8, 0.0f, true, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"white", 64, 36, GL_RGBA8, 1.0f, true, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"not a number everywhere", 32, 32, GL_RGBA32F, nan, false, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"beyond 0..1", 32, 32, GL_RGBA32F, 1e30f, false, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"one texel", 1, 1, GL_RGBA8, 0.5f, false, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"4096 x 16", 4096, 16, GL_RGBA8, 0.3f, false, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"a region not a number, or far outside",
       32,
       32,
       GL_RGBA8,
       0.5f,
       false,
       {nan, -5.0f, 1e9f, nan}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zultest::Texture texture(Image(c.width, c.height, {c.value, c.value, c.value, 1.0f}),
                                   c.format);
    for (ModelId id : {ModelId::kGeneral, ModelId::kLandscape}) {
      SCOPED_TRACE(ModelName(id));
      ASSERT_TRUE(segmenter_.Run(id, texture.Id(), c.region));
      const Image mask = zultest::ReadTexture(segmenter_.MaskTexture(), segmenter_.MaskWidth(),
                                              segmenter_.MaskHeight());
      int person = 0, bad = 0;
      const int count = segmenter_.MaskWidth() * segmenter_.MaskHeight();
      for (int i = 0; i < count; ++i) {
        const float p = mask.Data()[static_cast<size_t>(i) * 4];
        bad += p >= 0.0f && p <= 1.0f ? 0 : 1;
        person += p > 0.5f ? 1 : 0;
      }
      EXPECT_EQ(bad, 0);
      if (c.empty) {
        EXPECT_LE(person, count / 100);
      }
    }
  }
}

int LiveSamplers() {
  int n = 0;
  for (GLuint name = 1; name < 256; ++name) n += glIsSampler(name) ? 1 : 0;
  return n;
}

// Everything is made in Build: a frame makes no program, texture or framebuffer (no compile
// on stage), and Release deletes all of it; the cycle works again.
TEST_F(SegmenterModelTest, BuildMakesEverythingFramesNothingReleaseAll) {
  const zultest::Texture texture(Image(40, 30, {0.2f, 0.4f, 0.6f, 1.0f}), GL_RGBA8);
  const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  const zultest::GlObjectCount before = zultest::GlObjectCount::Now();
  const int samplersBefore = LiveSamplers();
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_TRUE(segmenter_.Build(ModelId::kGeneral));
    ASSERT_TRUE(segmenter_.Build(ModelId::kLandscape));
    const zultest::GlObjectCount built = zultest::GlObjectCount::Now();
    ASSERT_TRUE(segmenter_.Build(ModelId::kGeneral));  // built already: nothing new
    for (ModelId id : {ModelId::kGeneral, ModelId::kLandscape, ModelId::kGeneral}) {
      ASSERT_TRUE(segmenter_.Run(id, texture.Id(), whole));
    }
    EXPECT_EQ(zultest::GlObjectCount::Now(), built);
    EXPECT_TRUE(glIsTexture(segmenter_.MaskTexture()));
    segmenter_.Release();
    EXPECT_EQ(zultest::GlObjectCount::Now(), before);
    EXPECT_EQ(LiveSamplers(), samplersBefore);
    EXPECT_EQ(segmenter_.MaskTexture(), 0u);
  }
}

}  // namespace
}  // namespace zul::net
