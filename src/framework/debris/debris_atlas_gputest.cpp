// The atlas pass: in the frame a piece is born its tile takes the patch of the effect's picture
// under it (the square of half-side `size`, in frame heights, around its birth point, x running
// across and y up the tile); every other tile is carried over as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/debris/debris_gputest_fixture.h"

namespace zul {
namespace {

using namespace debristest;  // NOLINT: the fixture's names

class DebrisAtlasGpuTest : public DebrisGpuTest {};

// An opaque picture whose colours run differently across and up, a few pixels per wave, so that
// a patch shifted, turned, mirrored or squeezed by the aspect does not match.
Image Waves(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = img.U(x), v = img.V(y);
      img.Set(x, y,
              {0.5f + 0.45f * std::sin(u * 41.0f), 0.5f + 0.45f * std::sin(v * 29.0f + 1.0f),
               0.5f + 0.45f * std::sin((u + 2.0f * v) * 19.0f), 1.0f});
    }
  }
  return img.QuantizedTo(GL_RGBA8);
}

TEST_F(DebrisAtlasGpuTest, ATileHoldsThePictureUnderThePieceAtItsBirth) {
  const int w = 2 * kW, h = 2 * kH;  // the picture finer than the fields
  Prepare(layer_, w, h, kW, kH, kSolid);
  const Image picture = Waves(w, h);
  SetPicture(layer_, picture);
  const Image before = FillAtlas(layer_);
  SetPieces(layer_, {});
  SetFields(BodyField(0.5f, 0.55f, 0.25f), Vec4{1.0f, 0.3f, 0, 0});
  Step(Frame(kSolid));

  const Image atlas = zultest::ReadTexture(layer_.Atlas().texture, 384, 256);
  const std::vector<Piece> pieces = Pieces(layer_);
  const float aspect = static_cast<float>(w) / h;
  int born = 0;
  float worstBorn = 0, worstKept = 0;
  for (int i = 0; i < kDebrisPieces; ++i) {
    const Piece& p = pieces[static_cast<size_t>(i)];
    born += p.spawned == 1.0f ? 1 : 0;
    for (int ty = 0; ty < 32; ++ty) {
      for (int tx = 0; tx < 32; ++tx) {
        const int x = (i % 12) * 32 + tx, y = (i / 12) * 32 + ty;
        Vec4 want = before.At(x, y);
        if (p.spawned == 1.0f) {
          // From -1 to 1 across the tile: the patch from size to the left to size to the right.
          const float lx = (tx + 0.5f) / 16.0f - 1.0f, ly = (ty + 0.5f) / 16.0f - 1.0f;
          want = picture.Sample(p.x + lx * p.size / aspect, p.y + ly * p.size);
        }
        const Vec4 d = atlas.At(x, y) - want;
        const float m = std::max({std::fabs(d.r), std::fabs(d.g), std::fabs(d.b), std::fabs(d.a)});
        float& worst = p.spawned == 1.0f ? worstBorn : worstKept;
        worst = std::max(worst, m);
      }
    }
  }
  EXPECT_GE(born, 10);
  EXPECT_LE(worstBorn, 1.5f / 255.0f) << worstBorn * 255.0f << " levels";
  EXPECT_LE(worstKept, 0.5f / 255.0f) << worstKept * 255.0f << " levels";
}

}  // namespace
}  // namespace zul
