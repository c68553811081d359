/*
 * Checks the codec table's choices and the ffmpeg command text built from them, without running
 * ffmpeg or creating a GL context. Codec choice, alpha storage and encoder-list parsing are tested
 * through plain function calls. The audio and padding tests fill in a VideoOutput by hand and
 * compare the text returned for it. Each test builds its own data, so they can run in any order.
 */
#include "tools/host/codecs.h"

#include <gtest/gtest.h>

#include "tools/host/video_writer.h"

namespace zulhost {
namespace {

TEST(Codecs, EachExtensionHasItsDefaultAndACodecMustFitItsContainer) {
  struct Case {
    const char* output;
    const char* requested;
    // The last two differ: "" still expects success, but with a null codec, while nullptr expects
    // ChooseCodec to return false and give a reason.
    const char* want;  // the codec chosen, "" for ffmpeg's own, nullptr for an error
  } cases[] = {
      {"a.mp4", "", "h264"},
      {"a.MOV", "", "prores4444"},
      {"a.mkv", "", "ffv1"},
      {"a.webm", "", "vp9"},
      {"a.avi", "", ""},
      {"a.mov", "hap-alpha", "hap-alpha"},
      {"a.mkv", "png", "png"},
      {"a.mp4", "hap", nullptr},
      {"a.webm", "prores4444", nullptr},
      {"a.mov", "dxv", nullptr},
      {"dir.v2/clip", "h264", nullptr},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a codec or message from one row can't satisfy the checks of
    // the next.
    const Codec* codec = nullptr;
    std::string error;
    const bool ok = ChooseCodec(c.output, c.requested, &codec, &error);
    if (!c.want) {
      EXPECT_FALSE(ok) << c.output << " " << c.requested;
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_TRUE(ok) << c.output << " " << c.requested << ": " << error;
    // A null codec is read as "", which is how the .avi row matches. The std::string on the right
    // makes this compare characters, not pointers.
    EXPECT_EQ(codec ? codec->name : "", std::string(c.want)) << c.output;
  }
  // The table only checks that a reason exists; this repeats the hap in .mp4 row to check that it
  // names a container that would work.
  const Codec* codec = nullptr;
  std::string error;
  ChooseCodec("a.mp4", "hap", &codec, &error);
  EXPECT_NE(error.find("goes in .mov"), std::string::npos) << error;
}

// The plug-in's frames are premultiplied; what each codec is fed must be what it stores.
TEST(Codecs, AlphaCodecsStoreStraightAlphaAndTheRestGoOverBlack) {
  for (const char* name : {"prores4444", "hap-alpha", "png", "ffv1", "vp9"}) {
    EXPECT_EQ(FindCodec(name)->alpha, AlphaStore::kStraight) << name;
  }
  for (const char* name : {"h264", "hap", "hap-q"}) {
    EXPECT_EQ(FindCodec(name)->alpha, AlphaStore::kNone) << name;
  }
  EXPECT_TRUE(FindCodec("ffv1")->lossless);
  EXPECT_FALSE(FindCodec("hap")->lossless);
}

TEST(Codecs, SoundIsCopiedWhereTheContainerTakesItAndEncodedElsewhere) {
  EXPECT_TRUE(ContainerTakesAudio("mp4", "aac"));
  EXPECT_FALSE(ContainerTakesAudio("mp4", "pcm_s16le"));
  EXPECT_TRUE(ContainerTakesAudio("mov", "pcm_s16le"));
  EXPECT_TRUE(ContainerTakesAudio("mkv", "pcm_s16le"));
  EXPECT_FALSE(ContainerTakesAudio("webm", "aac"));
  EXPECT_EQ(AudioEncoderFor("webm"), "libopus");
  EXPECT_EQ(AudioEncoderFor("mp4"), "aac");
  VideoOutput out;
  out.name = "clip.webm";
  out.audioFrom = "in.mp4";
  out.audioCodec = "aac";
  EXPECT_EQ(AudioPlan(out), "encoded as opus (from aac)");
  // Only the name changes, so the switch from encoding to copying comes from the extension alone.
  out.name = "clip.mov";
  EXPECT_EQ(AudioPlan(out), "copied (aac)");
}

TEST(Codecs, EncoderListIsReadAfterTheLegend) {
  const std::string text =
      "Encoders:\n V..... = Video\n ------\n V....D libx264              libx264 H.264\n"
      " VF.... prores_ks            Apple ProRes\n A..... aac                  AAC\n";
  const std::vector<std::string> names = ParseEncoderList(text);
  // Three entries means the legend's "V..... = Video" was not taken for an encoder. ASSERT stops
  // the test before names[0] is read from a list that may be empty.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "libx264");
  const std::string table = CodecTable(names);
  EXPECT_NE(table.find("prores4444   .mov"), std::string::npos) << table;
  // The sample list has prores_ks but no hap, so one table shows both an available codec and a
  // missing one.
  EXPECT_NE(table.find("no (no hap encoder)"), std::string::npos) << table;
}

// HAP's blocks need sides that are multiples of 4: the writer pads them, transparent.
TEST(Codecs, HapSidesArePaddedToBlocks) {
  VideoOutput out;
  out.name = "clip.mov";
  // Neither side is a multiple of 4: the filter's ceil turns 30x17 into 32x20.
  out.width = 30;
  out.height = 17;
  out.fps = 30000.0 / 1001.0;
  out.codec = FindCodec("hap-alpha");
  const std::string cmd = VideoWriterCommand(out, out.name);
  EXPECT_NE(cmd.find("pad=ceil(iw/4)*4:ceil(ih/4)*4:0:0:color=black@0"), std::string::npos) << cmd;
  // The rate is stored as a double, about 29.97, yet must reach ffmpeg as the exact fraction.
  EXPECT_NE(cmd.find("-r 30000/1001"), std::string::npos) << cmd;
  EXPECT_NE(cmd.find("-format hap_alpha"), std::string::npos) << cmd;
  // Both sides are now multiples of 4, so no pad filter may appear at all.
  out.width = 32;
  out.height = 16;
  EXPECT_EQ(VideoWriterCommand(out, out.name).find("pad="), std::string::npos);
}

}  // namespace
}  // namespace zulhost
