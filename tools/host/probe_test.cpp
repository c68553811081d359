/*
 * Checks the probe's parsing and text formatting on literal strings, so neither ffprobe nor a
 * media file is needed. The samples cover a full stream description, one that needs the
 * container's duration, and inputs without video.
 */
#include "tools/host/probe.h"

#include <gtest/gtest.h>

namespace zulhost {
namespace {

TEST(Probe, ReadsTheVideoStreamsRateLengthAndTheSound) {
  MediaInfo info;
  // The audio line has its own duration, frame count and 0/0 rate; the expectations below fail if
  // any of them replaces the video's.
  ASSERT_TRUE(ParseProbe(
      "stream|codec_name=h264|codec_type=video|width=640|height=480|r_frame_rate=30000/1001|"
      "avg_frame_rate=30000/1001|duration=2.002000|nb_frames=60\n"
      "stream|codec_name=aac|codec_type=audio|r_frame_rate=0/0|duration=2.000000|nb_frames=95\n"
      "format|duration=2.002000\n",
      &info));
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  EXPECT_NEAR(info.fps, 29.97003, 1e-5);
  EXPECT_EQ(info.frames, 60);
  EXPECT_EQ(info.audioCodec, "aac");
  EXPECT_NEAR(info.duration, 2.002, 1e-9);
}

// WebM and Matroska give no frame count and no stream duration: the container's length and
// the rate make the count.
TEST(Probe, CountsFramesFromTheContainersLengthWhenTheStreamHasNone) {
  MediaInfo info;
  ASSERT_TRUE(
      ParseProbe("stream|codec_name=vp9|codec_type=video|width=64|height=48|"
                 "r_frame_rate=25/1|avg_frame_rate=25/1|duration=N/A|nb_frames=N/A\n"
                 "format|duration=0.400000\n",
                 &info));
  // 0.4 s at 25 frames per second makes 10; "N/A" must not be read as a count of 0.
  EXPECT_EQ(info.frames, 10);
  EXPECT_TRUE(info.audioCodec.empty());
  EXPECT_FALSE(ParseProbe("stream|codec_name=aac|codec_type=audio\n", &info));
  EXPECT_FALSE(ParseProbe("", &info));
}

TEST(Probe, RatesAsFfmpegTakesThem) {
  EXPECT_EQ(RateText(29.97), "30000/1001");
  EXPECT_EQ(RateText(30000.0 / 1001.0), "30000/1001");
  EXPECT_EQ(RateText(23.976), "24000/1001");
  EXPECT_EQ(RateText(59.94), "60000/1001");
  EXPECT_EQ(RateText(25), "25");
  EXPECT_EQ(RateText(12.5), "12.5");
  EXPECT_EQ(ClockText(65), "1:05");
  EXPECT_EQ(ClockText(3723), "1:02:03");
  // Negative times are clamped to zero.
  EXPECT_EQ(ClockText(-3), "0:00");
}

}  // namespace
}  // namespace zulhost
