// The Zul Ripple plug-in as a host sees it, across the ABI with the host contract checked
// after every call: its identity and parameter table, and the pictures it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/abi_test.h"
#include "tools/host/demo_scene.h"
#include "tools/host/image.h"

namespace zulhost {
namespace {

class RippleGpuTest : public zultest::AbiTest {
 protected:
  void Start(int w, int h) { ASSERT_NE(Add(w, h), nullptr); }
  void Set(const std::string& name, const std::string& value) { AbiTest::Set(0, name, value); }
  Image Frame(const Image& picture, double t) {
    AbiTest::Frame(0, picture, t);
    return Read(0);
  }
  Instance& instance() { return layer(0).instance(); }
};

Image Opaque(int w, int h, int (*value)(int x, int y, int c)) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) img.Pixel(x, y)[c] = static_cast<uint8_t>(value(x, y, c));
      img.Pixel(x, y)[3] = 255;
    }
  }
  return img;
}

int Pattern(int x, int y, int c) { return (x * 7 + y * 3 + c * 50) % 200 + 30; }

TEST_F(RippleGpuTest, IdentityAndParameterTable) {
  const PluginIdentity& id = identity();  // read when the session loaded the plug-in
  EXPECT_EQ(id.name, "Zul Ripple");
  EXPECT_EQ(id.id, "ZK3R");
  EXPECT_EQ(id.apiMajor, 2u);
  EXPECT_EQ(id.apiMinor, 1u);
  EXPECT_EQ(id.versionMajor, 1u);
  EXPECT_EQ(id.versionMinor, 0u);
  EXPECT_EQ(id.type, static_cast<uint32_t>(ff::kTypeEffect));
  EXPECT_EQ(id.minInputs, 1u);
  EXPECT_EQ(id.maxInputs, 1u);

  Start(64, 36);
  // The whole table, written out from the parameter tables of the ripple (its own fifteen) and
  // of the framework's common set, in the order the host must see them, with the group each is
  // shown under (asked of the prototype, without an instance, as hosts do).
  constexpr uint32_t kRange = ff::kParamStandard, kOption = ff::kParamOption;
  struct Row {
    const char* name;
    const char* group;  // the heading the host shows it under
    uint32_t type;
    float def, min, max;
    std::vector<std::string> options;
  };
  const Row table[] = {
      {"Blob_Source", "Tracking", kOption, 0, 0, 2, {"Motion", "Bright", "Person"}},
      {"Threshold", "Tracking", kRange, 0.3f, 0.02f, 0.98f, {}},
      {"Max_Blobs", "Tracking", kRange, 6, 1, 16, {}},
      {"Blob_Smooth", "Tracking", kRange, 0.6f, 0, 1, {}},
      {"Speed", "Ripples", kRange, 1, 0, 4, {}},
      {"Rings", "Ripples", kRange, 5, 1, 15, {}},
      {"Radius", "Ripples", kRange, 0.35f, 0.05f, 1, {}},
      {"Hue", "Ripples", kRange, 0.5f, 0, 1, {}},
      {"Rainbow", "Ripples", kRange, 0.6f, 0, 1, {}},
      {"Distort", "Ripples", kRange, 0.5f, 0, 1, {}},
      {"Dim", "Ripples", kRange, 0.2f, 0, 1, {}},
      {"Motion_Sens", "Motion", kRange, 0.6f, 0, 1, {}},
      {"Motion_Decay", "Motion", kRange, 0.92f, 0, 0.99f, {}},
      {"Volume_3D", "Look", kRange, 0, 0, 1, {}},
      {"Mix", "Look", kRange, 1, 0, 1, {}},
      {"Studio_3D", "Look", kRange, 0, 0, 1, {}},
      {"Debris", "Debris", kRange, 0.35f, 0, 1, {}},
      {"Collide", "Debris", kRange, 1, 0, 1, {}},
      {"Ground", "Debris", kRange, 1, 0, 1, {}},
      {"Material", "Debris", kOption, 0, 0, 11,
       {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
        "Sparks", "Sand Dust", "Digital"}},
      {"Edge_Smooth", "Body", kRange, 0.8f, 0, 1, {}},
      {"Inertia", "Body", kRange, 1, 0, 2, {}},
      {"Scope", "Body", kOption, 1, 0, 1, {"Full Frame", "Person"}},
      {"Mask_Source", "Body", kOption, 0, 0, 1, {"Alpha (ZulAlpha)", "Luma Key"}},
      {"Luma_Key", "Body", kRange, 0.12f, 0, 1, {}},
      {"Render_Scale", "Output", kOption, 0, 0, 3, {"Auto", "Full", "75%", "50%"}},
  };
  const std::vector<ParameterInfo>& params = instance().Parameters();
  ASSERT_EQ(params.size(), std::size(table));
  for (size_t i = 0; i < params.size(); ++i) {
    const Row& r = table[i];
    const ParameterInfo& p = params[i];
    SCOPED_TRACE("parameter " + std::to_string(i) + " (" + r.name + ")");
    std::string display = r.name;
    std::replace(display.begin(), display.end(), '_', ' ');
    EXPECT_EQ(p.name, r.name);
    EXPECT_EQ(p.group, r.group);
    EXPECT_EQ(p.displayName, display);
    EXPECT_EQ(p.type, r.type);
    EXPECT_FLOAT_EQ(p.defaultValue, r.def);
    EXPECT_FLOAT_EQ(p.min, r.min);
    EXPECT_FLOAT_EQ(p.max, r.max);
    EXPECT_EQ(p.options, r.options);
    // Each label sends its index, and a new instance starts at the default.
    for (size_t k = 0; k < p.optionValues.size(); ++k) {
      EXPECT_EQ(p.optionValues[k], static_cast<float>(k)) << p.options[k];
    }
    EXPECT_FLOAT_EQ(instance().GetParameter(static_cast<uint32_t>(i)), r.def);
  }

  // Values the host must not be able to store.
  const float before = instance().GetParameter(4);
  EXPECT_FALSE(instance().SetParameter(4, NAN));
  EXPECT_FALSE(instance().SetParameter(4, INFINITY));
  EXPECT_FALSE(instance().SetParameter(26, 0.5f));
  EXPECT_EQ(instance().GetParameter(4), before);
}

// Bad records and indices sent to a live instance, one fault per call: each call is refused,
// and the same call with that one fault mended is answered, so the refusal came from the check
// the case names.
TEST_F(RippleGpuTest, EachBadRecordForALiveInstanceIsRefused) {
  Start(32, 18);
  void* live = instance().handle();
  char text[32] = {};
  ff::GetStringRecord name{0, text, 16}, nullAddress{0, nullptr, 16}, noRoom{0, text, 0},
      namePastList{26, text, 16};
  ff::SetParameterRecord set{4, {}}, setPastList{26, {}};
  set.NewParameterValue.UIntValue = ff::FloatBits(1.5f);
  setPastList.NewParameterValue.UIntValue = ff::FloatBits(1.5f);
  const double time = 2.0;
  const ff::Viewport viewport{0, 0, 32, 18};
  const ff::BeatInfo beat{120.0f, 0.25f};
  const ff::HostInfo hostInfo{"zulhost", "1.0"};
  ff::ParameterEvents events{7, nullptr};
  struct Case {
    const char* what;
    uint32_t code;
    ff::Mixed bad, good;
  };
  auto ptr = [](const void* p) {
    ff::Mixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
  };
  auto num = [](uint32_t v) {
    ff::Mixed m;
    m.PointerValue = nullptr;
    m.UIntValue = v;
    return m;
  };
  const Case cases[] = {
      {"set parameter: null record", ff::kSetParameter, ptr(nullptr), ptr(&set)},
      {"set parameter: past the list", ff::kSetParameter, ptr(&setPastList), ptr(&set)},
      {"get parameter: past the list", ff::kGetParameter, num(26), num(25)},
      {"parameter display: past the list", ff::kGetParameterDisplay, num(26), num(0)},
      {"display name: null record", ff::kGetParamDisplayName, ptr(nullptr), ptr(&name)},
      {"display name: null address", ff::kGetParamDisplayName, ptr(&nullAddress), ptr(&name)},
      {"display name: no room", ff::kGetParamDisplayName, ptr(&noRoom), ptr(&name)},
      {"display name: past the list", ff::kGetParamDisplayName, ptr(&namePastList), ptr(&name)},
      {"set time: null", ff::kSetTime, ptr(nullptr), ptr(&time)},
      {"resize: null viewport", ff::kResize, ptr(nullptr), ptr(&viewport)},
      {"beat: null record", ff::kSetBeatInfo, ptr(nullptr), ptr(&beat)},
      {"host information: null record", ff::kSetHostInfo, ptr(nullptr), ptr(&hostInfo)},
      {"parameter events: null record", ff::kGetParameterEvents, ptr(nullptr), ptr(&events)},
      {"input status: past the inputs", ff::kGetInputStatus, num(1), num(0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lib().Call(c.code, c.bad, live).UIntValue, ff::kFail) << c.what;
    EXPECT_NE(lib().Call(c.code, c.good, live).UIntValue, ff::kFail) << c.what << ", mended";
  }
  EXPECT_EQ(std::string(text), "Blob Source");
  // A frame without its record is refused too (a good frame is every other test's business).
  EXPECT_EQ(lib().Call(ff::kProcessOpenGL, ptr(nullptr), live).UIntValue, ff::kFail);
}

TEST_F(RippleGpuTest, StillOpaquePictureIsDimmedAndMixZeroGivesItBack) {
  const int w = 160, h = 90;
  const Image picture = Opaque(w, h, &Pattern);
  Start(w, h);
  Image out;
  for (int i = 0; i < 6; ++i) out = Frame(picture, 1.0 + i / 30.0);
  int worst = 0;
  for (size_t i = 0; i < out.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      worst = std::max(worst, std::abs(out.rgba[i + c] - static_cast<int>(std::lround(picture.rgba[i + c] * 0.8))));
    }
    ASSERT_EQ(out.rgba[i + 3], 255);
  }
  EXPECT_LE(worst, 2);

  Set("Mix", "0");
  out = Frame(picture, 1.3);
  EXPECT_LE(CompareImages(out, picture, 1).maxAbs, 1);
}

// Without edge smoothing (which would replace the input by its steadied copy) and without
// inertia (which moves uv with the body), Mix 0 hands a moving, transparent figure back as is.
TEST_F(RippleGpuTest, MixZeroGivesTheTransparentDemoFigureBack) {
  const int w = 128, h = 72;
  Start(w, h);
  Set("Mix", "0");
  Set("Edge_Smooth", "0");
  Set("Inertia", "0");
  Image picture, out;
  for (int i = 0; i < 4; ++i) {
    RenderDemoFrame(2.0 + i / 30.0, w, h, false, &picture);
    out = Frame(picture, 2.0 + i / 30.0);
  }
  EXPECT_LE(CompareImages(out, picture, 2).maxAbs, 2);
}

// A bright disc moving over a dark opaque picture: the motion blobs follow it and rings appear
// around its path, within Radius, and nowhere else.
TEST_F(RippleGpuTest, RingsFollowAMovingDiscWithinRadius) {
  const int w = 192, h = 108;
  Start(w, h);
  Set("Inertia", "0");
  Set("Dim", "0");
  Set("Distort", "0");
  Set("Radius", "0.2");
  const double radiusPx = 0.2 * h;
  std::vector<std::pair<double, double>> path;
  int coloured = 0, outside = 0;
  for (int i = 0; i < 30; ++i) {
    const double cx = 30.0 + 4.0 * i, cy = 54.0;
    path.emplace_back(cx, cy);
    Image picture(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool disc = std::hypot(x + 0.5 - cx, y + 0.5 - cy) < 9.0;
        uint8_t* p = picture.Pixel(x, y);
        p[0] = p[1] = p[2] = disc ? 240 : 20;
        p[3] = 255;
      }
    }
    const Image out = Frame(picture, 1.0 + i / 30.0);
    if (i < 10) continue;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int diff = 0;
        for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(out.Pixel(x, y)[c] - picture.Pixel(x, y)[c]));
        if (diff <= 3) continue;
        ++coloured;
        double nearest = 1e9;
        for (const auto& q : path) nearest = std::min(nearest, std::hypot(x + 0.5 - q.first, y + 0.5 - q.second));
        // Blob boxes come from 4-texel cells of the field and trail the disc a little.
        if (nearest > radiusPx + 12.0) ++outside;
      }
    }
  }
  EXPECT_GT(coloured, 500);
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace zulhost
