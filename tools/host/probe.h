// What an input holds before the first frame is read: its size, frame rate, length and audio,
// from ffprobe for a video (or from the first picture of a PNG sequence). No GL.
#pragma once

#include <string>

namespace zulhost {

struct MediaInfo {
  int width = 0, height = 0;
  double fps = 0.0;        // 0: the input has no rate of its own
  double duration = 0.0;   // seconds; 0 when unknown
  int frames = -1;         // -1 when unknown
  std::string audioCodec;  // empty: no audio track
};

// Parses ffprobe's "compact" output (one line a stream, "key=value|key=value", then the
// format's line): the first video stream's size, rate and frame count, the first audio
// stream's codec, and the container's duration when the stream has none.
bool ParseProbe(const std::string& text, MediaInfo* info);

// "30000/1001", "25" or "12.5" as frames per second; 0 for "0/0" or anything else.
double ParseRate(const std::string& text);

// Probes a video file with ffprobe; false with the reason.
bool ProbeVideo(const std::string& path, MediaInfo* info, std::string* error);

// A rate as ffmpeg takes it: the NTSC rates (23.976, 29.97, 59.94 and their exact forms) as
// 24000/1001 and so on, others as a decimal.
std::string RateText(double fps);
// "1:05" for 65 seconds; "1:02:03" past the hour.
std::string ClockText(double seconds);

}  // namespace zulhost
