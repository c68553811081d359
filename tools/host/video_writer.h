// A video output through an ffmpeg pipe: the rendered frames in the codec's own form (straight
// alpha, or over black for codecs without alpha), and afterwards the input's sound, cut to the
// rendered length, copied when the container takes it and encoded otherwise. No GL.
#pragma once

#include <memory>
#include <string>

#include "tools/host/codecs.h"
#include "tools/host/media.h"

namespace zulhost {

struct VideoOutput {
  std::string name;
  int width = 0, height = 0;
  double fps = 30.0;
  const Codec* codec = nullptr;  // null: ffmpeg's default for the container, over black
  std::string audioFrom;         // a file whose first audio track goes along; empty: none
  std::string audioCodec;        // that track's codec, as ffprobe names it
};

// The ffmpeg command that takes raw RGBA frames on its standard input.
std::string VideoWriterCommand(const VideoOutput& out, const std::string& target);
// The ffmpeg command that puts the sound beside the video in `target`.
std::string AudioMuxCommand(const VideoOutput& out, const std::string& video, double seconds,
                            const std::string& target);
// How the sound goes along: "copied (aac)", "encoded as aac (from pcm_s16le)".
std::string AudioPlan(const VideoOutput& out);

// Starts ffmpeg. Close finishes the file (playable with the frames written so far) and adds the
// sound; with no frame written it removes the empty file and says so.
std::unique_ptr<FrameSink> OpenVideoWriter(const VideoOutput& out, std::string* error);

// Runs a command line so that a Ctrl-C at the terminal reaches zulhost only: zulhost then ends
// the files its ffmpeg processes write (on Windows the command as it is).
std::string Detached(const std::string& command);

}  // namespace zulhost
