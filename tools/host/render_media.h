// What a render reads and writes as media: the input's rate, length and sound, the output's
// codec and sound, how the picture fits, and the lines that tell the user. No GL.
#pragma once

#include <string>

#include "tools/host/media.h"
#include "tools/host/options.h"
#include "tools/host/probe.h"
#include "tools/host/video_writer.h"

namespace zulhost {

struct RenderMedia {
  MediaInfo input;       // what the probe found (the built-in scenes: nothing)
  SourceOptions source;  // how the first input's pictures are made
  VideoOutput output;    // the output file's form (when there is one)
  int expected = -1;     // frames the render will make when the input's length is known
};

// Settles the render's rate (the input video's own unless --fps), size (the input's own unless
// --size), codec and sound before the first frame; `frames` the frame count asked for (INT_MAX:
// the whole input). False with the reason (an input that cannot be probed, a codec that does
// not fit the output).
bool PlanRenderMedia(RenderOptions* o, int frames, RenderMedia* media, std::string* error);

// "input clip.mp4: 640x480, 25 fps, 2.00 s (50 frames), sound aac"
std::string InputBanner(const RenderOptions& o, const RenderMedia& media);
// "output out.mov: 1280x720 prores4444 (straight alpha), 25 fps, fit contain: ..., sound copied"
std::string OutputBanner(const RenderOptions& o, const RenderMedia& media);

// --list-codecs: the table on standard output; 0, or 1 when ffmpeg cannot be run.
int ListCodecs();

}  // namespace zulhost
