// Where frames come from and where they go: the demo scene, PNG files and sequences, and video
// through ffmpeg pipes (raw RGBA). Every picture crossing these is premultiplied RGBA8, top-down;
// PNG files hold straight alpha and are converted on the way in and out. No GL here.
#pragma once

#include <memory>
#include <string>

#include "tools/host/image.h"

namespace zulhost {

enum class MediaKind {
  Demo,         // "demo", "busy" or "swing": a built-in scene (scenes.h)
  PngSequence,  // a PNG name with one %d conversion: out/frame_%04d.png
  PngFile,      // one PNG name
  Video,        // anything else, through ffmpeg
};
MediaKind ClassifyMedia(const std::string& name);

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The picture for frame `index` (host time `seconds`), premultiplied, at the source's size.
  // False at the end of the input, or on an error (then *error says what).
  virtual bool Read(int index, double seconds, Image* frame, std::string* error) = 0;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual bool Write(int index, const Image& premultiplied, std::string* error) = 0;
  // Finishes the output (waits for ffmpeg); false when it failed.
  virtual bool Close(std::string* error) = 0;
};

// The natural size of an input (the first PNG, or the video as ffprobe reports it).
bool ProbeInputSize(const std::string& name, int* width, int* height, std::string* error);

// Opens an input of any kind at width x height (pictures of another size are resampled). What
// ffmpeg says about a video input reaches stderr, except its complaints about the closed pipe
// when the host stops reading before the end of the input.
std::unique_ptr<FrameSource> OpenSource(const std::string& name, int width, int height,
                                        bool backdrop, std::string* error);

// Opens an output: a PNG sequence, one PNG (for a single frame) or a video at `fps`. Video is
// composited over black, since common video formats have no alpha.
std::unique_ptr<FrameSink> OpenSink(const std::string& name, int width, int height, double fps,
                                    int frames, std::string* error);

// Quotes one argument for the platform's shell (popen runs sh, _popen runs cmd.exe).
std::string ShellQuote(const std::string& arg);

}  // namespace zulhost
