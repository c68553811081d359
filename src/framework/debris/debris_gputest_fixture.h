// A fixture for GPU tests of the debris layer alone: synthetic fields (a round body, a body
// velocity, motion), pieces and atlas tiles set by hand, the effect's picture uploaded straight
// into the intermediate target, one debris step into a target of the test's own, and the state,
// atlas and screen targets read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/debris/debris_layer.h"
#include "framework/debris/debris_reference.h"
#include "kit/scoped.h"
#include "kit/screen_quad.h"
#include "support/gl_test.h"
#include "tools/host/contract.h"

namespace zul {
namespace debristest {

using debrisref::Piece;
using zultest::Image;
using zultest::Vec4;

enum Material {
  kFragment,
  kSolid,
  kLeaf,
  kWater,
  kViscous,
  kGas,
  kLight,
  kSparks,
  kSand,
  kDigital
};
inline int OptionOf(Material m) {
  return static_cast<int>(m) + 2;
}
inline const DebrisMaterial& RecordOf(Material m) {
  return kDebrisMaterials[m];
}

constexpr int kW = 160, kH = 90;  // 16:9 fields and frame
constexpr float kAspect = static_cast<float>(kW) / kH;
constexpr float kWideRamp = 0.3f;  // the wide mask falls from 1 to 0 over this distance

// A round body centred at (cx, cy) (uv) with radius r (frame heights): r mask 1 inside, g a
// softer copy, b the wide mask falling through 0.5 on the outline.
inline Image BodyField(float cx, float cy, float r) {
  Image img(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float d = std::hypot((img.U(x) - cx) * kAspect, img.V(y) - cy) - r;
      img.Set(x, y,
              {d < 0 ? 1.0f : 0.0f, zultest::Clamp(0.5f - d / 0.04f, 0, 1),
               zultest::Clamp(0.5f - d / kWideRamp, 0, 1), 1.0f});
    }
  }
  return img;
}
inline float WideMaskAt(float u, float v, float cx, float cy, float r) {
  const float d = std::hypot((u - cx) * kAspect, v - cy) - r;
  return zultest::Clamp(0.5f - d / kWideRamp, 0, 1);
}

// The 96 state slots with one living piece in slot `slot` and every other one dead.
inline std::vector<Piece> OnePiece(int slot, const Piece& piece) {
  Piece dead;
  std::fill(&dead.x, &dead.x + 16, 0.0f);
  std::vector<Piece> pieces(kDebrisPieces, dead);
  pieces[static_cast<size_t>(slot)] = piece;
  return pieces;
}

// An opaque atlas with structure in every tile: colour ramps across and up each tile, darker
// stripes, quantised as the RGBA8 atlas holds it.
inline Image StructuredAtlas() {
  Image atlas(384, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 384; ++x) {
      const float a = (x / 7 + y / 5) % 4 == 0 ? 0.6f : 1.0f;
      atlas.Set(x, y, {a * (x % 32) / 32.0f, a * (y % 32) / 32.0f, a * 0.5f, a});
    }
  }
  return atlas.QuantizedTo(GL_RGBA8);
}

class DebrisGpuTest : public zultest::GpuTest {
 protected:
  void SetUp() override {
    zultest::GpuTest::SetUp();
    ASSERT_TRUE(quad_.Initialise());
    SetFields(Image(kW, kH), Vec4{0, 0, 0, 0});
    output_ = zultest::Target(kW, kH, GL_RGBA8);
  }
  void TearDown() override {
    layer_.Release();
    quad_.Release();
    zultest::GpuTest::TearDown();
  }

  void SetFields(const Image& body, Vec4 bodyVelocity, float motion = 1.0f) {
    field_ = zultest::Texture(body, GL_RGBA16F);
    phys_ = zultest::Texture(Image(kW, kH, bodyVelocity), GL_RGBA16F);
    motion_ = zultest::Texture(Image(kW, kH, {motion, 0, 0, 1}), GL_RGBA16F);
    fields_.mask = field_.Id();
    fields_.physics = phys_.Id();
    fields_.motion = motion_.Id();
  }

  static void Prepare(DebrisLayer& layer, int w, int h, int outW, int outH,
                      Material m = kFragment) {
    ASSERT_TRUE(layer.Prepare(w, h, outW, outH, kDebrisMaterials[m]));
  }
  // The effect's picture of the frame, straight into the intermediate target.
  static void SetPicture(const DebrisLayer& layer, const Image& picture) {
    const RenderTarget* t = layer.Intermediate();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(static_cast<int>(t->width), picture.Width());
    Upload(t->texture, picture);
  }
  static void Upload(GLuint texture, const Image& img) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.Width(), img.Height(), GL_RGBA, GL_FLOAT,
                    img.Data().data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Every tile of the current atlas filled with StructuredAtlas(); returns it.
  static Image FillAtlas(const DebrisLayer& layer) {
    Image atlas = StructuredAtlas();
    Upload(layer.Atlas().texture, atlas);
    return atlas;
  }
  // Pieces 0.. as given, the rest dead.
  static void SetPieces(const DebrisLayer& layer, const std::vector<Piece>& pieces) {
    for (int k = 0; k < 4; ++k) {
      Image row(kDebrisPieces, 1);
      for (size_t i = 0; i < pieces.size(); ++i) {
        const float* p = pieces[i].Texel(k);
        row.Set(static_cast<int>(i), 0, {p[0], p[1], p[2], p[3]});
      }
      Upload(layer.State(k).texture, row);
    }
  }
  static std::vector<Piece> Pieces(const DebrisLayer& layer) {
    std::vector<Piece> out(kDebrisPieces);
    for (int k = 0; k < 4; ++k) {
      std::vector<float> row(kDebrisPieces * 4);
      kit::ScopedFramebuffer bind(layer.State(k).fbo);
      glReadPixels(0, 0, kDebrisPieces, 1, GL_RGBA, GL_FLOAT, row.data());
      for (int i = 0; i < kDebrisPieces; ++i) std::copy_n(&row[i * 4], 4, out[i].Texel(k));
    }
    return out;
  }

  DebrisControls Frame(Material m, int outW = kW, int outH = kH) const {
    DebrisControls f;
    f.amount = 1.0f;
    f.materialOption = OptionOf(m);
    f.hostViewport[2] = outW;
    f.hostViewport[3] = outH;
    return f;
  }
  // One debris step drawing into `out` at the frame's viewport; the host's state must come back.
  void Step(DebrisLayer& layer, const DebrisControls& f, const zultest::Target& out) {
    // Ready for this frame's material, at the sizes prepared before.
    ASSERT_TRUE(layer.Prepare(layer.PreparedSize().width, layer.PreparedSize().height,
                              f.hostViewport[2], f.hostViewport[3],
                              kDebrisMaterials[DebrisMaterialIndex(f.materialOption, 0)]));
    glBindFramebuffer(GL_FRAMEBUFFER, out.Fbo());
    glViewport(f.hostViewport[0], f.hostViewport[1], f.hostViewport[2], f.hostViewport[3]);
    layer.Step(fields_, f, quad_);
    zulhost::HostState expected;
    expected.framebuffer = out.Fbo();
    std::copy(f.hostViewport, f.hostViewport + 4, expected.viewport);
    EXPECT_EQ(zulhost::DescribeStateDifferences(expected), "");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kW, kH);
  }
  void Step(const DebrisControls& f) { Step(layer_, f, output_); }

  kit::ScreenQuad quad_;
  DebrisLayer layer_;
  zultest::Texture field_, phys_, motion_;
  Fields fields_;
  zultest::Target output_;
};

}  // namespace debristest
}  // namespace zul
