// The ripple's main program on the GPU, with the blob uniforms set by hand: compared with a CPU
// computation of its rings (Distort 0, so no displacement is involved in the reference), and
// measured against the scales the effect promises (crest spacing, travel speed, reach, radial
// push) and for its volume relighting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effects/ripple/blob_reach.h"
#include "effects/ripple/qira_ripple.h"
#include "kit/plugin.h"
#include "kit/shader.h"
#include "support/gl_test.h"

namespace zul {
namespace {

using zultest::Binding;
using zultest::Image;
using zultest::Uniform;
using zultest::Vec4;

constexpr int kW = 64;
constexpr int kH = 36;

struct Blob {
  float box[4];
  float info[4];  // alpha, id, area, age
};

struct Settings {
  float speed = 1, rings = 5, radius = 0.35f, hue = 0.5f, rainbow = 0.6f, distort = 0, dim = 0.2f,
        mix = 1, time = 2.0f, volume3D = 0;
  int blobCount = 0;
  std::vector<Blob> blobs;
  bool everyBlobEverywhere = false;  // blobReach with every bit set instead of the computed one
};

float Smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

float Fract(float x) { return x - std::floor(x); }

void HueRGB(float h, float sat, float rgb[3]) {
  const float offsets[3] = {0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
  for (int c = 0; c < 3; ++c) {
    const float p = std::fabs(Fract(Fract(h) + offsets[c]) * 6.0f - 3.0f);
    rgb[c] = 1.0f * ((1.0f - sat) + std::clamp(p - 1.0f, 0.0f, 1.0f) * sat);
  }
}

// The ripple's main for one pixel, without displacement (Distort 0), Volume_3D 0, Studio_3D 0.
Vec4 Expected(const Settings& s, const Vec4& in, float u, float v) {
  const float aspect = static_cast<float>(kW) / static_cast<float>(kH);
  const float px = u * aspect, py = v;
  float rc[3] = {0, 0, 0};
  float ra = 0;
  const int n = std::min(s.blobCount, 16);
  for (int i = 0; i < n; ++i) {
    const Blob& b = s.blobs[static_cast<size_t>(i)];
    const float cx = (b.box[0] + b.box[2]) * 0.5f * aspect, cy = (b.box[1] + b.box[3]) * 0.5f;
    const float r = std::hypot(px - cx, py - cy);
    if (r > s.radius) continue;
    const float id = b.info[1];
    const float ph = r * s.rings * 18.0f - s.time * s.speed * 6.0f - id;
    const float env = (1 - r / s.radius) * Smoothstep(0.0f, 0.03f, r) * b.info[0];
    const float ring = Smoothstep(0.55f, 1.0f, std::sin(ph)) * env * 1.4f;
    float hue[3];
    HueRGB(s.hue + r * 2.0f * s.rainbow + id * 0.13f, 0.75f, hue);
    for (int c = 0; c < 3; ++c) rc[c] += hue[c] * ring;
    ra = std::max(ra, ring);
  }
  const float a = in.a;
  const float straight[3] = {a > 1e-4f ? in.r / a : 0, a > 1e-4f ? in.g / a : 0,
                             a > 1e-4f ? in.b / a : 0};
  const float alpha = std::clamp(std::max(a, std::clamp(ra, 0.0f, 1.0f)), 0.0f, 1.0f);
  float col[3];
  for (int c = 0; c < 3; ++c) {
    const float fx = std::clamp(straight[c] * (1 - s.dim) + rc[c], 0.0f, 1.0f);
    col[c] = straight[c] + (fx - straight[c]) * s.mix;
  }
  const float aa = a + (alpha - a) * s.mix;
  Vec4 out{col[0] * aa, col[1] * aa, col[2] * aa, aa};
  out.r = std::min(std::clamp(out.r, 0.0f, 1.0f), aa);
  out.g = std::min(std::clamp(out.g, 0.0f, 1.0f), aa);
  out.b = std::min(std::clamp(out.b, 0.0f, 1.0f), aa);
  return out;
}

class RippleShaderGpuTest : public zultest::GpuTest {
 protected:
  RippleShaderGpuTest()
      : program_(kit::kEffectVertexShader, kit::KitShaderHeader(ripple_.Params()) + ripple_.FragmentCode()),
        zero_(Image(4, 4, Vec4{0, 0, 0, 0}), GL_RGBA16F) {}

  // Draws the main program over the whole of `input`'s size; `mask` in place of an empty mask
  // field, with its own texel size.
  Image Render(const Settings& s, const zultest::Texture& input,
               const zultest::Texture* mask = nullptr) {
    const int w = input.Width(), h = input.Height();
    const GLuint maskId = mask ? mask->Id() : zero_.Id();
    const float texelX = mask ? 1.0f / mask->Width() : 1.0f / 480.0f;
    const float texelY = mask ? 1.0f / mask->Height() : 1.0f / 270.0f;
    std::vector<float> box(64, 0.0f), info(64, 0.0f);
    for (size_t i = 0; i < s.blobs.size() && i < 16; ++i) {
      std::copy(s.blobs[i].box, s.blobs[i].box + 4, box.begin() + static_cast<long>(i * 4));
      std::copy(s.blobs[i].info, s.blobs[i].info + 4, info.begin() + static_cast<long>(i * 4));
    }
    float boxes[16][4] = {};
    std::copy(box.begin(), box.end(), &boxes[0][0]);
    BlobReach reach = ComputeBlobReach(boxes, s.blobCount, s.radius,
                                       static_cast<float>(w) / static_cast<float>(h));
    if (s.everyBlobEverywhere) reach.fill(0xFFFFFFFFu);
    zultest::Target target(w, h, GL_RGBA32F);
    EXPECT_TRUE(zultest::RunPass(
        program_, target,
        {Binding{"inputTexture", input.Id()}, Binding{"maskField", maskId},
         Binding{"physField", zero_.Id()}, Binding{"motionField", zero_.Id()}},
        {Uniform("resolution", static_cast<float>(w), static_cast<float>(h)),
         Uniform("time", s.time), Uniform("maxUV", 1.0f, 1.0f),
         Uniform("fieldTexel", texelX, texelY), Uniform("Speed", s.speed),
         Uniform("Rings", s.rings), Uniform("Radius", s.radius), Uniform("Hue", s.hue),
         Uniform("Rainbow", s.rainbow), Uniform("Distort", s.distort), Uniform("Dim", s.dim),
         Uniform("Volume_3D", s.volume3D), Uniform("Mix", s.mix), Uniform("Studio_3D", 0.0f),
         Uniform("Inertia", 0.0f), Uniform("Scope", 1.0f), Uniform("fxInertiaPre", 0.0f),
         Uniform::Array("blobBox", 4, box), Uniform::Array("blobInfo", 4, info),
         Uniform::Int("blobCount", s.blobCount),
         Uniform::Uvec4Array("blobReach", std::vector<uint32_t>(reach.begin(), reach.end()))},
        zultest::Names::kMayBeMissing));
    return target.Read();
  }

  // Largest difference from the CPU reference over the picture.
  float Worst(const Settings& s, const Image& in, const Image& out) {
    float worst = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const Vec4 want = Expected(s, in.At(x, y), (x + 0.5f) / kW, (y + 0.5f) / kH);
        const Vec4 got = out.At(x, y);
        for (int c = 0; c < 4; ++c) {
          worst = std::max(worst, std::fabs(zultest::Channel(got, c) - zultest::Channel(want, c)));
        }
      }
    }
    return worst;
  }

  QIRA_Ripple ripple_;
  zultest::Program program_;
  zultest::Texture zero_;
};

// A picture with colour, partial and zero coverage.
Image Picture() {
  Image img(kW, kH, Vec4{0, 0, 0, 0});
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float a = x < kW / 4 ? 0.0f : (x < kW / 2 ? 0.5f : 1.0f);
      img.Set(x, y, Vec4{0.7f * a, (0.2f + 0.6f * y / kH) * a, 0.4f * a, a});
    }
  }
  return img;
}

Blob MakeBlob(float cx, float cy, float half, float alpha, float id) {
  return Blob{{cx - half, cy - half, cx + half, cy + half}, {alpha, id, 0.01f, 1.0f}};
}

TEST_F(RippleShaderGpuTest, RingsMatchTheReference) {
  ASSERT_TRUE(program_.Ok()) << program_.Log();
  const Image in = Picture();
  const zultest::Texture input(in, GL_RGBA32F);
  Settings none;
  Settings one;
  one.blobCount = 1;
  one.blobs.push_back(MakeBlob(0.5f, 0.5f, 0.1f, 1.0f, 1.0f));
  Settings two = one;
  two.blobCount = 2;
  two.blobs.push_back(MakeBlob(0.2f, 0.3f, 0.05f, 0.6f, 7.0f));
  Settings mixHalf = two;
  mixHalf.mix = 0.5f;
  Settings mixZero = two;
  mixZero.mix = 0.0f;
  Settings wide = two;
  wide.radius = 1.0f;
  wide.rings = 15;
  wide.rainbow = 1;
  struct Case {
    const char* what;
    const Settings* s;
  } cases[] = {{"no blobs", &none},     {"one blob", &one},  {"two blobs", &two},
               {"mix 0.5", &mixHalf},   {"mix 0", &mixZero}, {"wide dense rings", &wide}};
  for (const Case& c : cases) {
    EXPECT_LT(Worst(*c.s, in, Render(*c.s, input)), 2e-3f) << c.what;
  }
}

TEST_F(RippleShaderGpuTest, NoColourBeyondRadiusAndTransparentAreasShowTheRings) {
  const Image in = Picture();
  const zultest::Texture input(in, GL_RGBA32F);
  Settings s;
  s.blobCount = 1;
  s.blobs.push_back(MakeBlob(0.25f, 0.5f, 0.05f, 1.0f, 3.0f));  // over the transparent left quarter
  s.dim = 0;
  const Image out = Render(s, input);
  const float aspect = static_cast<float>(kW) / kH;
  int shown = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float r = std::hypot(((x + 0.5f) / kW - 0.25f) * aspect, (y + 0.5f) / kH - 0.5f);
      const Vec4 got = out.At(x, y), src = in.At(x, y);
      if (r > s.radius) {
        EXPECT_NEAR(got.r, src.r, 1e-4f) << x << "," << y;
        EXPECT_NEAR(got.a, src.a, 1e-4f) << x << "," << y;
      } else if (src.a == 0.0f && got.a > 0.05f) {
        ++shown;
      }
    }
  }
  EXPECT_GT(shown, 20);
}

TEST_F(RippleShaderGpuTest, SpeedZeroStandsStillAndAtMostSixteenBlobsAreRead) {
  const Image in = Picture();
  const zultest::Texture input(in, GL_RGBA32F);
  Settings still;
  still.speed = 0;
  still.blobCount = 1;
  still.blobs.push_back(MakeBlob(0.6f, 0.5f, 0.1f, 1.0f, 2.0f));
  Settings later = still;
  later.time = 7.3f;
  const Image a = Render(still, input), b = Render(later, input);
  EXPECT_EQ(a.Data(), b.Data());

  // A count past the array reads sixteen entries, the same as a count of sixteen.
  Settings sixteen;
  for (int i = 0; i < 16; ++i) sixteen.blobs.push_back(MakeBlob(0.05f + 0.06f * i, 0.5f, 0.02f, 1.0f, i + 1.0f));
  sixteen.blobCount = 16;
  Settings tooMany = sixteen;
  tooMany.blobCount = 1000;
  EXPECT_LT(Worst(sixteen, in, Render(tooMany, input)), 2e-3f);
}

// The program walks only the blobs its cell may see: over sixteen blobs scattered in and around
// the picture (with displacement, so the push is covered too), the picture is the same to the bit
// as with every blob walked everywhere, for small and large rings and a tall and a wide output.
TEST_F(RippleShaderGpuTest, WalkingOnlyTheBlobsInReachChangesNothing) {
  struct Case {
    int w, h;
    float radius;
  } cases[] = {{64, 36, 0.05f}, {64, 36, 0.35f}, {96, 20, 0.12f}, {24, 60, 0.3f}, {64, 36, 1.0f}};
  for (const Case& c : cases) {
    Image in(c.w, c.h, Vec4{0, 0, 0, 0});
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        in.Set(x, y, Vec4{0.3f, 0.1f + 0.8f * x / c.w, 0.5f * y / c.h, 1.0f});
      }
    }
    const zultest::Texture input(in, GL_RGBA32F);
    Settings s;
    s.radius = c.radius;
    s.distort = 1.0f;
    s.blobCount = 16;
    for (int i = 0; i < 16; ++i) {
      // Spread over -0.2 .. 1.2 each way by a fixed pseudo-random walk.
      const float u = -0.2f + 1.4f * std::fmod(0.37f * static_cast<float>(i * i) + 0.11f * i, 1.0f);
      const float v = -0.2f + 1.4f * std::fmod(0.61f * static_cast<float>(i) + 0.05f, 1.0f);
      s.blobs.push_back(MakeBlob(u, v, 0.02f + 0.005f * i, 1.0f - 0.04f * i, i + 1.0f));
    }
    Settings all = s;
    all.everyBlobEverywhere = true;
    const Image walked = Render(s, input), everything = Render(all, input);
    EXPECT_EQ(walked.Data(), everything.Data()) << c.w << "x" << c.h << " radius " << c.radius;
  }
}

// ---------------------------------------------------------------------------------------------
// The promised scales, measured on a picture of aspect 2 whose pixels are 1/384 of the picture
// height in both directions, with one blob centred on the middle pixel.

constexpr int kSW = 768;
constexpr int kSH = 384;
constexpr int kCX = kSW / 2, kCY = kSH / 2;  // the blob's centre pixel

Settings CentredBlob(Settings s) {
  const float u = (kCX + 0.5f) / kSW, v = (kCY + 0.5f) / kSH;
  s.blobCount = 1;
  s.blobs = {Blob{{u - 0.05f, v - 0.05f, u + 0.05f, v + 0.05f}, {1.0f, 1.0f, 0.01f, 1.0f}}};
  s.dim = 0;
  return s;
}

// Distance of pixel (x, y) from the blob's centre, in picture heights.
double FromCentre(int x, int y) { return std::hypot(x - kCX, y - kCY) / kSH; }

// Opaque; red and green hold the pixel's own uv, blue is 0. Where the output's blue is still 0
// no ring colour was added, and red and green tell from where in the input it was taken.
Image Coordinates() {
  Image img(kSW, kSH);
  for (int y = 0; y < kSH; ++y)
    for (int x = 0; x < kSW; ++x) img.Set(x, y, Vec4{img.U(x), img.V(y), 0.0f, 1.0f});
  return img;
}

// The crests met along a ray of pixels from the centre pixel, in picture heights from the
// centre, nearest first, between `from` and `to`. Over a transparent input the output's alpha
// is the ring coverage; each run of covered pixels is one band, and its crest lies halfway
// between its first and last pixel (where the coverage starts does not depend on the fading
// envelope, only on the wave).
std::vector<double> Crests(const Image& out, int dx, int dy, double from, double to) {
  std::vector<double> crests;
  int start = -1;
  for (int i = 0;; ++i) {
    const int x = kCX + i * dx, y = kCY + i * dy;
    if (x < 0 || y < 0 || x >= out.Width() || y >= out.Height()) break;
    const bool on = out.At(x, y).a > 0.0f;
    if (on && start < 0) start = i;
    if (!on && start >= 0) {
      const double crest = (start + i - 1) * 0.5 / kSH;
      if (crest >= from && crest <= to) crests.push_back(crest);
      start = -1;
    }
  }
  return crests;
}

// Crests are 2 pi / (18 Rings) picture heights apart, in every direction: round in the picture,
// not in uv.
TEST_F(RippleShaderGpuTest, CrestSpacingFollowsRings) {
  const zultest::Texture clear(Image(kSW, kSH, Vec4{}), GL_RGBA32F);
  const struct {
    int dx, dy;
  } rays[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (float rings : {2.5f, 5.0f, 15.0f}) {
    SCOPED_TRACE(rings);
    Settings s;
    s.rings = rings;
    s.radius = 1.0f;
    const Image out = Render(CentredBlob(s), clear);
    const double spacing = 2.0 * 3.14159265358979 / (18.0 * rings);
    for (const auto& ray : rays) {
      SCOPED_TRACE(::testing::Message() << "ray " << ray.dx << "," << ray.dy);
      const std::vector<double> crests = Crests(out, ray.dx, ray.dy, 0.06, 0.9 - spacing);
      ASSERT_GE(crests.size(), 3u);
      const double mean = (crests.back() - crests.front()) / static_cast<double>(crests.size() - 1);
      EXPECT_NEAR(mean, spacing, spacing * 0.025);
      for (size_t i = 1; i < crests.size(); ++i) {
        EXPECT_NEAR(crests[i] - crests[i - 1], spacing, 1.5 / kSH) << i;
      }
    }
  }
}

// The pattern travels outwards at 6 Speed / (18 Rings) picture heights per second.
TEST_F(RippleShaderGpuTest, CrestsTravelOutwardsAtThePromisedSpeed) {
  const zultest::Texture clear(Image(kSW, kSH, Vec4{}), GL_RGBA32F);
  const struct {
    float speed, rings, dt;
  } cases[] = {{1.0f, 5.0f, 0.4f}, {4.0f, 5.0f, 0.08f}, {0.5f, 2.5f, 0.5f}, {2.0f, 12.0f, 0.1f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Speed " << c.speed << ", Rings " << c.rings);
    Settings s;
    s.speed = c.speed;
    s.rings = c.rings;
    s.radius = 1.0f;
    const Settings before = CentredBlob(s);
    Settings after = before;
    after.time += c.dt;
    const std::vector<double> a = Crests(Render(before, clear), 1, 0, 0.06, 0.85);
    const std::vector<double> b = Crests(Render(after, clear), 1, 0, 0.1, 0.85);
    ASSERT_GE(b.size(), 3u);
    const double spacing = 2.0 * 3.14159265358979 / (18.0 * c.rings);
    const double want = 6.0 * c.speed / (18.0 * c.rings) * c.dt;
    ASSERT_LT(want, spacing * 0.45);  // each crest is told apart from its neighbours
    double sum = 0;
    for (double crest : b) {
      double nearest = 1e9;  // signed: positive when the crest moved outwards
      for (double old : a) {
        if (std::fabs(crest - old) < std::fabs(nearest)) nearest = crest - old;
      }
      EXPECT_GT(nearest, 0.0) << crest;
      sum += nearest;
    }
    EXPECT_NEAR(sum / static_cast<double>(b.size()), want, want * 0.03 + 0.5 / kSH);
  }
}

// Rings colour and push the picture only within Radius of the blob's centre, and reach out to
// it (the last band fades out towards Radius).
TEST_F(RippleShaderGpuTest, RingsReachRadiusAndNoFurther) {
  const Image in = Coordinates();
  const zultest::Texture input(in, GL_RGBA32F);
  for (float radius : {0.2f, 0.5f, 0.9f}) {
    SCOPED_TRACE(radius);
    Settings s;
    s.radius = radius;
    s.rings = 15;
    s.distort = 1;
    const Image out = Render(CentredBlob(s), input);
    double reach = 0;
    int changedBeyond = 0;
    for (int y = 0; y < kSH; ++y) {
      for (int x = 0; x < kSW; ++x) {
        const Vec4 d = out.At(x, y) - in.At(x, y);
        const bool changed = std::fabs(d.r) + std::fabs(d.g) + std::fabs(d.b) + std::fabs(d.a) > 1e-6f;
        if (!changed) continue;
        reach = std::max(reach, FromCentre(x, y));
        if (FromCentre(x, y) > radius + 1.0 / kSH) ++changedBeyond;
      }
    }
    EXPECT_EQ(changedBeyond, 0);
    EXPECT_GT(reach, 0.85 * radius);
  }
}

// Distort pushes the picture radially, outwards and inwards by turns, by at most 0.012 Distort
// picture heights, and about that much near the centre. The push is measured where no ring
// colour was added; it is turned from picture heights into uv, so it stays radial in a
// picture that is twice as wide as high.
TEST_F(RippleShaderGpuTest, DistortPushesRadially) {
  const Image in = Coordinates();
  const zultest::Texture input(in, GL_RGBA32F);
  const double aspect = static_cast<double>(kSW) / kSH;
  for (float distort : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(distort);
    Settings s;
    s.radius = 1.0f;
    s.distort = distort;
    const Image out = Render(CentredBlob(s), input);
    const double most = 0.012 * distort;
    double largest = 0;
    int outwards = 0, inwards = 0, skewed = 0, measured = 0;
    for (int y = 0; y < kSH; ++y) {
      for (int x = 0; x < kSW; ++x) {
        const double r = FromCentre(x, y);
        const Vec4 o = out.At(x, y);
        // Near the picture's edge the push may reach past the last texel, where the input is
        // clamped.
        const bool edge = x < 8 || y < 8 || x >= kSW - 8 || y >= kSH - 8;
        if (r < 0.04 || r > 0.95 || edge || o.b != 0.0f) continue;
        ++measured;
        const Vec4 i = in.At(x, y);
        const double px = (o.r - i.r) * aspect, py = o.g - i.g;  // picture heights
        const double push = std::hypot(px, py);
        largest = std::max(largest, push);
        if (push < std::max(0.25 * most, 1e-5)) continue;
        const double ox = (x - kCX) / static_cast<double>(kSH), oy = (y - kCY) / static_cast<double>(kSH);
        const double along = (px * ox + py * oy) / (push * r);
        if (std::fabs(along) < 0.998) {
          if (++skewed <= 3) ADD_FAILURE() << "push (" << px << ", " << py << ") at " << x << "," << y;
        }
        ++(along > 0 ? outwards : inwards);
      }
    }
    ASSERT_GT(measured, 10000);
    EXPECT_LE(largest, most * 1.01 + 1e-5);
    EXPECT_GE(largest, most * 0.85);
    EXPECT_EQ(skewed, 0);
    if (distort > 0) {
      EXPECT_GT(outwards, 1000);
      EXPECT_GT(inwards, 1000);
    }
  }
}

// Volume_3D relights the person as a dome lit from the upper left: the upper-left flank gets
// lighter than the lower-right one, in proportion to the amount; at 0, and outside the person,
// nothing changes.
TEST_F(RippleShaderGpuTest, VolumeRelightsThePerson) {
  constexpr int kMW = 128, kMH = 72;
  Image mask(kMW, kMH);
  for (int y = 0; y < kMH; ++y) {
    for (int x = 0; x < kMW; ++x) {
      const float d = std::hypot(mask.U(x) - 0.5f, mask.V(y) - 0.5f);
      const float dome = std::clamp(1.0f - (d / 0.4f) * (d / 0.4f), 0.0f, 1.0f);
      mask.Set(x, y, Vec4{d < 0.3f ? 1.0f : 0.0f, dome, dome, 0.4f});
    }
  }
  const zultest::Texture maskField(mask, GL_RGBA16F);
  const Image in(kMW, kMH, Vec4{0.4f, 0.4f, 0.4f, 1.0f});
  const zultest::Texture input(in, GL_RGBA32F);
  const auto at = [](const Image& img, float u, float v) {
    return img.At(static_cast<int>(u * kMW), static_cast<int>(v * kMH)).r;
  };
  double lift[2] = {0, 0};
  for (int i = 0; i < 3; ++i) {
    const float amount = 0.5f * i;
    SCOPED_TRACE(amount);
    Settings s;
    s.dim = 0;
    s.volume3D = amount;
    const Image out = Render(s, input, &maskField);
    const float upperLeft = at(out, 0.4f, 0.6f), lowerRight = at(out, 0.6f, 0.4f);
    EXPECT_NEAR(at(out, 0.05f, 0.05f), 0.4f, 1e-5f);  // outside the person
    EXPECT_NEAR(at(out, 0.95f, 0.9f), 0.4f, 1e-5f);
    if (i == 0) {
      EXPECT_TRUE(zultest::ImagesNear(out, in, 1e-5f, 0.0f));
    } else {
      EXPECT_GT(upperLeft - lowerRight, 0.02f);
      lift[i - 1] = upperLeft - 0.4f;
    }
  }
  EXPECT_NEAR(lift[1], 2.0 * lift[0], std::fabs(lift[0]) * 0.05);
}

}  // namespace
}  // namespace zul
