// The plug-in at the edges, across the ABI with the host contract checked after every call:
// valid premultiplied output whatever the switches (a pairwise sweep of every parameter),
// refused beat values, several instances sharing one context and its blit surface, and a
// thousand instantiate/render/release cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/abi_test.h"
#include "support/gl_object_count.h"
#include "support/gl_test.h"
#include "tools/host/compositor.h"
#include "tools/host/demo_scene.h"
#include "tools/host/frame_io.h"
#include "tools/host/image.h"
#include "tools/host/plugin_library.h"

namespace zulhost {
namespace {

using zultest::GlObjectCount;

// Every pixel finite and valid premultiplied: 0 <= r, g, b <= a <= 1.
::testing::AssertionResult ValidPremultiplied(const std::vector<float>& px) {
  for (size_t i = 0; i < px.size(); i += 4) {
    const float r = px[i], g = px[i + 1], b = px[i + 2], a = px[i + 3];
    const bool finite = std::isfinite(r) && std::isfinite(g) && std::isfinite(b) && std::isfinite(a);
    if (!finite || a < 0.0f || a > 1.0f || r < 0.0f || g < 0.0f || b < 0.0f || r > a || g > a ||
        b > a) {
      return ::testing::AssertionFailure()
             << "pixel " << i / 4 << " is (" << r << ", " << g << ", " << b << ", " << a << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return n == 2 ? resident * 4 : -1;
}

// Whether a library of this path is still mapped into the process (dlclose may keep it).
bool StillMapped(const std::string& path) {
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (f == nullptr) return false;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f) != nullptr) {
    found = std::strstr(line, name.c_str()) != nullptr;
  }
  std::fclose(f);
  return found;
}

class EdgesAbiTest : public zultest::AbiTest {
 protected:
  void TearDown() override {
    compositor_.Release();
    AbiTest::TearDown();
  }

  // A layer with a float output of w × h.
  Layer* Add(int w, int h) { return AbiTest::Add(w, h, true); }
  // One frame of layer k on the demo scene at time t, at 120 bpm; the output as floats.
  std::vector<float> Frame(size_t k, double t) {
    Image picture;
    RenderDemoFrame(t, layer(k).output().width(), layer(k).output().height(), true, &picture);
    AbiTest::Frame(k, picture, t, 120.0);
    return ReadFloats(k);
  }

  Compositor compositor_;  // the host's own drawing after a frame
};

// make3DPM runs after the effect's own safePM; its saturation boost must not leave colour
// above alpha or below zero, with the volume relighting on as well.
TEST_F(EdgesAbiTest, Studio3DKeepsTheOutputValidPremultiplied) {
  ASSERT_NE(Add(61, 35), nullptr);
  Set(0, "Studio_3D", "1");
  Set(0, "Blob_Source", "Bright");
  Set(0, "Rings", "15");
  Set(0, "Mask_Source", "Luma Key");  // the whole lit backdrop counts as the person
  for (const char* volume : {"0", "1"}) {
    Set(0, "Volume_3D", volume);
    for (int i = 0; i < 6; ++i) {
      const std::vector<float> px = Frame(0, 2.0 + i / 10.0);
      ASSERT_TRUE(ValidPremultiplied(px)) << "Volume_3D " << volume << ", frame " << i;
    }
  }
}

// SET_BEATINFO refuses non-finite values (and keeps the old ones, checked in the unit tests).
TEST_F(EdgesAbiTest, NonFiniteBeatInformationIsRefused) {
  ASSERT_NE(Add(32, 18), nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  void* handle = layer(0).instance().handle();
  EXPECT_TRUE(lib().SetBeatInfo(handle, 128.0f, 0.25f));
  EXPECT_FALSE(lib().SetBeatInfo(handle, nan, 0.25f));
  EXPECT_FALSE(lib().SetBeatInfo(handle, 128.0f, inf));
  EXPECT_FALSE(lib().SetBeatInfo(handle, -inf, nan));
  EXPECT_TRUE(lib().SetBeatInfo(handle, 90.0f, 0.5f));
}

// Two and four instances in one context, drawn one after another each frame, at the same and
// at different sizes, most of them render-scaled so that they share the blit surface: each
// draws exactly the picture it draws alone, and nothing is left after all are released.
TEST_F(EdgesAbiTest, InstancesSharingAContextEachDrawTheirOwnPicture) {
  struct Setup {
    int w, h;
    const char* renderScale;
    const char* blobSource;
    const char* studio3D;
  };
  const std::vector<std::vector<Setup>> setups = {
      {{64, 36, "50%", "Motion", "0"}, {64, 36, "50%", "Bright", "0.7"}},
      {{64, 36, "50%", "Motion", "0"},
       {64, 36, "50%", "Bright", "1"},
       {80, 45, "75%", "Motion", "0.3"},
       {48, 48, "Full", "Bright", "0"}},
  };
  const int frames = 6;
  const GlObjectCount before = GlObjectCount::Now();
  for (const std::vector<Setup>& layers : setups) {
    // Each layer alone first.
    std::vector<std::vector<float>> alone;
    for (const Setup& l : layers) {
      ASSERT_NE(Add(l.w, l.h), nullptr);
      Set(0, "Render_Scale", l.renderScale);
      Set(0, "Blob_Source", l.blobSource);
      Set(0, "Studio_3D", l.studio3D);
      std::vector<float> last;
      for (int f = 0; f < frames; ++f) last = Frame(0, 1.0 + f / 30.0);
      alone.push_back(last);
      RemoveLayers();
    }
    // Then all of them in one context, interleaved frame by frame.
    for (size_t k = 0; k < layers.size(); ++k) {
      ASSERT_NE(Add(layers[k].w, layers[k].h), nullptr);
      Set(k, "Render_Scale", layers[k].renderScale);
      Set(k, "Blob_Source", layers[k].blobSource);
      Set(k, "Studio_3D", layers[k].studio3D);
    }
    std::vector<std::vector<float>> together(layers.size());
    for (int f = 0; f < frames; ++f) {
      for (size_t k = 0; k < layers.size(); ++k) together[k] = Frame(k, 1.0 + f / 30.0);
    }
    for (size_t k = 0; k < layers.size(); ++k) {
      ASSERT_EQ(together[k].size(), alone[k].size());
      size_t differing = 0;
      for (size_t i = 0; i < alone[k].size(); ++i) differing += together[k][i] != alone[k][i];
      EXPECT_EQ(differing, 0u) << layers.size() << " instances, layer " << k;
      EXPECT_TRUE(ValidPremultiplied(together[k])) << "layer " << k;
    }
    RemoveLayers();
    EXPECT_EQ(GlObjectCount::Now(), before) << layers.size() << " instances released";
  }
}

// A thousand instantiate/render/release cycles through plugMain: no GL object is left and the
// resident memory stays flat once the first cycles have warmed the driver's caches.
//
// The host behaves as hosts do: it mixes each frame into its canvas with a program of its own,
// and its next buffer swap waits for the GPU after it released the layer. On zink both
// matter, and neither is the plug-in's doing (measured over 20 cycles with a Vulkan layer that
// counts pipelines made and destroyed):
// - zink keeps what a submitted batch used (programs, pipelines, textures) until it reuses that
//   batch's slot, which it does only once it has seen the batch finish; a host that never waits
//   for everything to finish (reading its output back waits for that texture only) lets them
//   pile up: every pipeline made stays, about 5 MiB a cycle;
// - when the last program the plug-in drew with is still the driver's current one as the
//   plug-in deletes it, zink keeps that program's vertex shader alive, and with it every program
//   sharing the same vertex text (zink shares shaders of one text), cycle after cycle: about
//   7 MiB a cycle at half render scale, whose blit is the last draw (12 Vulkan pipelines made a
//   cycle, 6 never destroyed). A host draw in between leaves nothing behind.
TEST_F(EdgesAbiTest, ThousandCyclesLeaveNoGLObjectAndKeepMemoryFlat) {
  const int cycles = 1000;
  const int warmUp = 50;
  const GlObjectCount before = GlObjectCount::Now();
  long residentAfterWarmUp = 0;
  for (int c = 0; c < cycles; ++c) {
    ASSERT_NE(Add(33, 19), nullptr) << "cycle " << c;
    if (c % 2 == 1) Set(0, "Render_Scale", "50%");
    Frame(0, 1.0 + c / 60.0);
    std::string error;
    ASSERT_TRUE(compositor_.Draw(layer(0).output().texture(), &error)) << error;
    RemoveLayers();
    glFinish();  // the host's next buffer swap
    if (c == warmUp - 1) residentAfterWarmUp = ResidentKiB();
    if (c % 100 == 99) {
      compositor_.Release();  // made again on the next draw: the count holds only the plug-in's
      ASSERT_EQ(GlObjectCount::Now(), before) << "after cycle " << c;
      std::printf("[ cycles   ] %d: resident %ld KiB\n", c + 1, ResidentKiB());
    }
  }
  compositor_.Release();
  const long growth = ResidentKiB() - residentAfterWarmUp;
  std::printf("[ cycles   ] resident growth over cycles %d..%d: %ld KiB\n", warmUp, cycles, growth);
  EXPECT_LT(growth, 8 * 1024) << "KiB of resident memory gained after the warm-up";
}

// Whole host sessions, as an independent host runs them: load the library, instantiate,
// render, release, deinitialise and unload, again and again. Printed beside the same cycles of
// the pass-through plug-in, which shares the kit but none of the effect, so that growth of the
// driver (which both pay) and of the plug-in can be told apart. The host mixes the output into
// its canvas and waits after each release, as in the thousand cycles above.
TEST(EdgesSessions, LoadUnloadCyclesKeepMemoryFlat) {
  std::string error;
  ASSERT_TRUE(zultest::MakeContextCurrent(&error)) << error;
  Compositor compositor;
  const int sessions = 12;
  const int warmUp = 4;
  long growth[2] = {0, 0};
  const char* paths[2] = {ZUL_PASSTHROUGH_PATH, ZUL_PLUGIN_PATH};
  for (int which = 0; which < 2; ++which) {
    long afterWarmUp = 0;
    for (int s = 0; s < sessions; ++s) {
      std::unique_ptr<PluginLibrary> lib = PluginLibrary::Load(paths[which], &error);
      ASSERT_TRUE(lib) << error;
      ASSERT_TRUE(lib->Initialise());
      void* handle = lib->Instantiate({0, 0, 64, 36});
      ASSERT_NE(handle, nullptr);
      HostFramebuffer out;
      InputTexture in;
      ASSERT_TRUE(out.Create(64, 36, &error)) << error;
      Image picture;
      RenderDemoFrame(1.0, 64, 36, true, &picture);
      ASSERT_TRUE(in.Upload(picture, false, &error)) << error;
      ff::TextureRecord rec = in.record();
      ff::TextureRecord* list[1] = {&rec};
      ff::ProcessOpenGL frame{1, list, out.fbo()};
      out.Bind();
      for (int f = 0; f < 3; ++f) {
        lib->SetTime(handle, 1.0 + f / 30.0);
        EXPECT_TRUE(lib->Process(handle, &frame));
      }
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      EXPECT_TRUE(compositor.Draw(out.texture(), &error)) << error;
      EXPECT_TRUE(lib->Deinstantiate(handle));
      out.Release();
      in.Release();
      lib.reset();  // deinitialise and unload
      glFinish();
      if (s == warmUp - 1) afterWarmUp = ResidentKiB();
      if (s < warmUp) {
        std::printf("[ sessions ] %s session %d: resident %ld KiB, still mapped: %s\n",
                    paths[which], s + 1, ResidentKiB(), StillMapped(paths[which]) ? "yes" : "no");
      }
    }
    growth[which] = ResidentKiB() - afterWarmUp;
    compositor.Release();
    std::printf("[ sessions ] %s: resident growth over sessions %d..%d: %ld KiB\n", paths[which],
                warmUp, sessions, growth[which]);
  }
  // Resident size moves by a few MiB from run to run (allocator arenas, the driver's code
  // memory); a leak of the size an independent host reported (about 2.6 MiB a session) would
  // add some 20 MiB over these eight sessions.
  EXPECT_LT(growth[1], growth[0] + 6 * 1024) << "KiB gained beyond what the pass-through gains";
}

// ---------------------------------------------------------------------------------------------
// Pairwise sweep

// A covering array of strength 2: rows of level indices in which every pair of levels of every
// two parameters occurs at least once. Greedy: each row starts from the first uncovered pair
// and gives every other parameter the level that covers most of what is still uncovered.
std::vector<std::vector<int>> PairwiseRows(const std::vector<int>& levels) {
  const size_t n = levels.size();
  // uncovered[i][j][a * levels[j] + b] for i < j.
  std::vector<std::vector<std::vector<char>>> uncovered(n, std::vector<std::vector<char>>(n));
  size_t remaining = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      uncovered[i][j].assign(static_cast<size_t>(levels[i] * levels[j]), 1);
      remaining += uncovered[i][j].size();
    }
  }
  std::vector<std::vector<int>> rows;
  while (remaining > 0) {
    std::vector<int> row(n, -1);
    bool seeded = false;
    for (size_t i = 0; i < n && !seeded; ++i) {
      for (size_t j = i + 1; j < n && !seeded; ++j) {
        for (size_t p = 0; p < uncovered[i][j].size() && !seeded; ++p) {
          if (uncovered[i][j][p]) {
            row[i] = static_cast<int>(p) / levels[j];
            row[j] = static_cast<int>(p) % levels[j];
            seeded = true;
          }
        }
      }
    }
    for (size_t k = 0; k < n; ++k) {
      if (row[k] >= 0) continue;
      int best = 0, bestGain = -1;
      for (int v = 0; v < levels[k]; ++v) {
        int gain = 0;
        for (size_t m = 0; m < n; ++m) {
          if (m == k || row[m] < 0) continue;
          const size_t i = std::min(k, m), j = std::max(k, m);
          const int a = i == k ? v : row[m], b = i == k ? row[m] : v;
          gain += uncovered[i][j][static_cast<size_t>(a * levels[j] + b)];
        }
        if (gain > bestGain) {
          best = v;
          bestGain = gain;
        }
      }
      row[k] = best;
    }
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) {
        char& cell = uncovered[i][j][static_cast<size_t>(row[i] * levels[j] + row[j])];
        remaining -= cell ? 1 : 0;
        cell = 0;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(PairwiseRows, CoverEveryPairOfLevels) {
  const std::vector<int> levels = {12, 4, 3, 3, 2, 3, 2};
  const std::vector<std::vector<int>> rows = PairwiseRows(levels);
  for (size_t i = 0; i < levels.size(); ++i) {
    for (size_t j = i + 1; j < levels.size(); ++j) {
      for (int a = 0; a < levels[i]; ++a) {
        for (int b = 0; b < levels[j]; ++b) {
          const bool seen = std::any_of(rows.begin(), rows.end(), [&](const std::vector<int>& r) {
            return r[i] == a && r[j] == b;
          });
          EXPECT_TRUE(seen) << i << "=" << a << ", " << j << "=" << b;
        }
      }
    }
  }
  EXPECT_LT(rows.size(), 12u * 4u * 2u);  // far below the full product
}

// Every option of every option parameter and each range parameter at its minimum, maximum and
// default, combined pairwise, a few frames each at an odd size: every frame succeeds with the
// host contract kept and no GL error (the checker), and every output pixel is finite and
// valid premultiplied.
TEST_F(EdgesAbiTest, PairwiseSweepOfEveryParameterKeepsTheOutputValid) {
  ASSERT_NE(Add(61, 35), nullptr);
  const std::vector<ParameterInfo>& params = layer(0).instance().Parameters();
  ASSERT_FALSE(params.empty());
  std::vector<std::vector<float>> values;
  for (const ParameterInfo& p : params) {
    std::vector<float> v;
    if (p.type == ff::kParamOption) {
      v = p.optionValues;
    } else {
      v = {p.min, p.max, p.defaultValue};
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    ASSERT_FALSE(v.empty()) << p.name;
    values.push_back(v);
  }
  std::vector<int> levels;
  for (const auto& v : values) levels.push_back(static_cast<int>(v.size()));
  const std::vector<std::vector<int>> rows = PairwiseRows(levels);
  std::printf("[ sweep    ] %zu parameters, %zu rows\n", params.size(), rows.size());

  double t = 1.0;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string setting;
    for (size_t k = 0; k < params.size(); ++k) {
      const float v = values[k][static_cast<size_t>(rows[r][k])];
      ASSERT_TRUE(layer(0).instance().SetParameter(params[k].index, v))
          << params[k].name << "=" << v;
      setting += params[k].name + "=" + std::to_string(v) + " ";
    }
    for (int f = 0; f < 3; ++f, t += 1.0 / 30.0) {
      const std::vector<float> px = Frame(0, t);
      ASSERT_TRUE(ValidPremultiplied(px)) << "row " << r << ": " << setting;
    }
    ASSERT_FALSE(checker().failed()) << "row " << r << ": " << setting << "\n"
                                     << checker().failures();
  }
}

}  // namespace
}  // namespace zulhost
