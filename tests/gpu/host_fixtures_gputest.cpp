// zulhost against small plug-ins of our own (tests/host_fixtures), each of which shows in its
// picture whether the host handed it over right: a mixer's second input, a source's time unit
// and missing inputs, an event released after one frame, parameter events polled, an FFT buffer
// filled, a file parameter's extensions, a thumbnail read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/abi_test.h"
#include "support/gl_test.h"
#include "tools/host/automation.h"
#include "tools/host/fft.h"
#include "tools/host/session.h"
#include "tools/host/thumbnail.h"

namespace zulhost {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(ZUL_FIXTURE_DIR) + "/fixture_" + name + ".so";
}

Image Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Image img(w, h);
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = r;
    img.rgba[i + 1] = g;
    img.rgba[i + 2] = b;
    img.rgba[i + 3] = 255;
  }
  return img;
}

// The centre pixel of a layer's output.
std::vector<int> Centre(const Layer& layer) {
  Image out;
  EXPECT_TRUE(layer.output().Read(&out));
  const uint8_t* p =
      &out.rgba[(static_cast<size_t>(out.height / 2) * out.width + out.width / 2) * 4];
  return {p[0], p[1], p[2], p[3]};
}

bool Near(const std::vector<int>& got, const std::vector<int>& want, int tolerance = 2) {
  for (size_t c = 0; c < want.size(); ++c) {
    if (std::abs(got[c] - want[c]) > tolerance) return false;
  }
  return true;
}

std::string Text(const std::vector<int>& px) {
  std::string s;
  for (int v : px) s += std::to_string(v) + " ";
  return s;
}

class HostFixtureTest : public zultest::GpuTest {};

// A mixer gets both inputs (red + green = yellow), a source none; the source reads the time
// in milliseconds (green = fract(seconds / 10)), so seconds leave it almost black; a frame
// before any time shows blue.
TEST_F(HostFixtureTest, InputsByTypeAndTheTimeUnit) {
  struct Case {
    const char* what;
    const char* fixture;
    TimeUnit unit;
    bool timed;
    size_t inputs;
    std::vector<int> centre;
  } cases[] = {
      {"mixer", "mixer", TimeUnit::kMilliseconds, true, 2, {200, 100, 0, 255}},
      {"source, ms", "source", TimeUnit::kMilliseconds, true, 0, {128, 64, 0, 255}},
      {"source, s", "source", TimeUnit::kSeconds, true, 0, {128, 0, 0, 255}},
      {"source before any time", "source", TimeUnit::kMilliseconds, false, 0, {128, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session(ContractCheck::kStrict);
    session.SetTimeUnit(c.unit);
    std::string error;
    const LoadedPlugin* plugin = session.Load(Fixture(c.fixture), &error);
    ASSERT_NE(plugin, nullptr) << error;
    Layer* layer = session.Add(*plugin, 64, 32, &error);
    ASSERT_NE(layer, nullptr) << error;
    EXPECT_EQ(layer->inputCount(), c.inputs);
    ASSERT_TRUE(layer->Upload(Flat(64, 32, 200, 0, 0), false, &error)) << error;
    if (c.inputs > 1) {
      ASSERT_TRUE(layer->UploadInput(1, Flat(64, 32, 0, 100, 0), false, &error)) << error;
    }
    // 2.5 s: a tenth of the ten-second cycle is 0.25, 64 levels.
    const bool ok = c.timed ? layer->Frame(2.5, 120.0, &error) : layer->FrameWithoutTime(&error);
    ASSERT_TRUE(ok) << error;
    const std::vector<int> got = Centre(*layer);
    EXPECT_TRUE(Near(got, c.centre)) << Text(got);
    EXPECT_TRUE(session.Close());
    EXPECT_FALSE(session.checker().failed()) << session.checker().failures();
  }
}

class EventsFixtureTest : public zultest::AbiTest {
 protected:
  std::string PluginPath() const override { return Fixture("events"); }
};

// Flash pressed before frames 0 and 2: held through the frame asked (red), released on the
// next (black), and counted twice (a press never released would count once). The count comes
// back through parameter events: value, display name, and Extra shown on the first press.
TEST_F(EventsFixtureTest, AnEventIsReleasedAfterItsFrameAndEventsArePolled) {
  Layer* layer = Add(32, 16);
  ASSERT_NE(layer, nullptr);
  const Image input = Flat(32, 16, 0, 0, 0);
  struct Step {
    bool press;
    std::vector<int> centre;
  } steps[] = {{true, {255, 26, 0, 255}}, {false, {0, 26, 0, 255}}, {true, {255, 51, 0, 255}}};
  for (size_t i = 0; i < 3; ++i) {
    if (steps[i].press) {
      ASSERT_NO_FATAL_FAILURE(Set(0, "Flash", "1"));
    }
    ASSERT_NO_FATAL_FAILURE(Frame(0, input, static_cast<double>(i) / 30.0));
    const std::vector<int> got = Centre(*layer);
    EXPECT_TRUE(Near(got, steps[i].centre)) << "frame " << i << ": " << Text(got);
    const std::vector<std::string>& changes = layer->parameterChanges();
    if (i == 0) {
      const std::vector<std::string> want = {"Presses: value 1 (display \"1\")",
                                             "Presses: display name Presses (1)", "Extra: shown"};
      EXPECT_EQ(changes, want);
    } else if (i == 1) {
      EXPECT_TRUE(changes.empty()) << changes.front();
    }
  }
  // The table follows the display name the plug-in gave, so the new name finds it.
  EXPECT_EQ(FindParameter(layer->instance().Parameters(), "Presses (2)"), 1);
}

// Automation as render plays it: a ramp moves Presses (green = presses / 10) and a size change
// remakes the output and sends RESIZE, under the strict contract.
TEST_F(EventsFixtureTest, AutomationRampsAValueAndResizesTheOutput) {
  Layer* layer = Add(32, 16);
  ASSERT_NE(layer, nullptr);
  std::vector<ParamChange> changes;
  std::string error;
  ASSERT_TRUE(ParseAutomation("0..1:Presses=0..10\n0.5:@size=16x8\n", "moves", &changes, &error));
  AutomationPlayer player(changes);
  ASSERT_TRUE(player.Check(&layer->instance(), &error)) << error;
  struct Step {
    double t;
    int width, green;
  } steps[] = {{0.0, 32, 0}, {0.5, 16, 128}, {1.0, 16, 255}, {2.0, 16, 255}};
  for (const Step& s : steps) {
    Size size{layer->output().width(), layer->output().height()};
    std::vector<std::string> log;
    ASSERT_TRUE(player.Apply(&layer->instance(), s.t, &size, &log, &error)) << error;
    if (size.width != layer->output().width()) {
      ASSERT_TRUE(layer->Resize(size.width, size.height, &error)) << error;
    }
    ASSERT_NO_FATAL_FAILURE(Frame(0, Flat(32, 16, 0, 0, 0), s.t));
    EXPECT_EQ(layer->output().width(), s.width) << s.t;
    EXPECT_EQ(layer->instance().viewport().width, static_cast<uint32_t>(s.width)) << s.t;
    EXPECT_NEAR(Centre(*layer)[1], s.green, 2) << s.t;
  }
}

class FftFixtureTest : public zultest::AbiTest {
 protected:
  std::string PluginPath() const override { return Fixture("fft"); }
};

// With no audio track the buffer gets the steady test spectrum (mean 0.5625 over 8 bins); a
// clip with a 1 kHz tone (ffmpeg's sine at 1/8) gets its spectrum, the tone in the lowest bin
// (mean about 1/64); the sample rate comes with either. A host that never fills the buffer
// leaves the picture black.
TEST_F(FftFixtureTest, TheBufferGetsASpectrumAndTheSampleRate) {
  const std::string tone = ::testing::TempDir() + "zul_fixture_tone.wav";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=1000:duration=1 "
                         "-ac 1 '" +
                         tone + "'")
                            .c_str()),
            0);
  struct Case {
    std::string input;
    const char* says;
    int red;
  } cases[] = {{"demo", "a steady test spectrum", 143}, {tone, "the spectrum of", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Layer* layer = Add(32, 16);
    ASSERT_NE(layer, nullptr);
    const std::vector<ParameterInfo>& params = layer->instance().Parameters();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].usage, static_cast<uint32_t>(ff::kUsageFFT));
    EXPECT_EQ(params[0].bufferSize, 8u);
    SpectrumFeed feed;
    std::string log, error;
    feed.Start(&layer->instance(), c.input, 0.0, 1.0, &log);
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
    ASSERT_TRUE(feed.Send(&layer->instance(), 0.5, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(Frame(0, Flat(32, 16, 0, 0, 0), 0.5));
    const std::vector<int> got = Centre(*layer);
    EXPECT_TRUE(Near(got, {c.red, 255, 0, 255})) << Text(got);
    RemoveLayers();
  }
  std::remove(tone.c_str());
}

class FileFixtureTest : public zultest::AbiTest {
 protected:
  std::string PluginPath() const override { return Fixture("file"); }
};

// A file parameter takes only its extensions (any case); text, colour components and a
// boolean are set by name as everywhere else.
TEST_F(FileFixtureTest, FileTextColourAndBooleanParameters) {
  Layer* layer = Add(32, 16);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->instance().Parameters()[0].extensions, (std::vector<std::string>{"png", "jpg"}));
  std::string error;
  EXPECT_FALSE(layer->instance().SetParameter("Picture", "clip.mov", &error));
  EXPECT_NE(error.find("(.png, .jpg)"), std::string::npos) << error;
  ASSERT_NO_FATAL_FAILURE(Set(0, "Picture", "shots/A.PNG"));
  ASSERT_NO_FATAL_FAILURE(Set(0, "Caption", "ten chars!"));
  ASSERT_NO_FATAL_FAILURE(Set(0, "Tint Red", "1"));
  ASSERT_NO_FATAL_FAILURE(Set(0, "Tint Blue", "0.5"));
  ASSERT_NO_FATAL_FAILURE(Frame(0, Flat(32, 16, 0, 0, 0), 0.0));
  EXPECT_TRUE(Near(Centre(*layer), {255, 0, 128, 255})) << Text(Centre(*layer));
  ASSERT_NO_FATAL_FAILURE(Set(0, "Show", "off"));
  ASSERT_NO_FATAL_FAILURE(Frame(0, Flat(32, 16, 0, 0, 0), 0.1));
  EXPECT_TRUE(Near(Centre(*layer), {0, 0, 0, 255})) << Text(Centre(*layer));
}

// The thumbnail's size and pixels as the plug-in made them; a plug-in without one has none.
TEST(HostThumbnail, ReadsTheThumbnailOrSaysThereIsNone) {
  Session session(ContractCheck::kOff);
  std::string error;
  const LoadedPlugin* with = session.Load(Fixture("thumbnail"), &error);
  ASSERT_NE(with, nullptr) << error;
  Image picture;
  ASSERT_TRUE(ReadThumbnail(with->library.get(), &picture));
  EXPECT_EQ(picture.width, 4);
  EXPECT_EQ(picture.height, 2);
  const std::vector<uint8_t> secondRow = {255, 0, 0, 128, 0, 255, 0, 128};
  EXPECT_EQ(std::vector<uint8_t>(picture.rgba.begin() + 16, picture.rgba.begin() + 24), secondRow);
  const LoadedPlugin* without = session.Load(ZUL_PASSTHROUGH_PATH, &error);
  ASSERT_NE(without, nullptr) << error;
  EXPECT_FALSE(ReadThumbnail(without->library.get(), &picture));
}

}  // namespace
}  // namespace zulhost
