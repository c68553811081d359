// Where frames come from and where they go: the demo scene, PNG files and sequences, and video
// through ffmpeg pipes (raw RGBA). Every picture crossing these is premultiplied RGBA8, top-down;
// PNG files hold straight alpha and are converted on the way in and out. No GL here.
#pragma once

#include <memory>
#include <string>

#include "tools/host/fit.h"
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

struct MediaInfo;  // probe.h
// What an input holds: a video's size, rate, length and sound (probe.h); a PNG's size.
bool ProbeInput(const std::string& name, MediaInfo* info, std::string* error);
// The natural size of an input (the first PNG, or the video as ffprobe reports it).
bool ProbeInputSize(const std::string& name, int* width, int* height, std::string* error);

struct SourceOptions {
  FitMode fit = FitMode::kContain;      // how a picture of another aspect fills the frame
  double fps = 0.0;                     // a video resampled to this rate; 0: its frames as they are
  int videoWidth = 0, videoHeight = 0;  // a video's own size when known (else it is probed)
};

// Opens an input of any kind at width x height (pictures of another size are resampled, fitted
// by options.fit). What ffmpeg says about a video input reaches stderr, except its complaints
// about the closed pipe when the host stops reading before the end of the input.
std::unique_ptr<FrameSource> OpenSource(const std::string& name, int width, int height,
                                        bool backdrop, const SourceOptions& options,
                                        std::string* error);

struct VideoOutput;  // video_writer.h
// Opens an output: a PNG sequence (written on threads of its own), one PNG (for a single
// frame) or a video (video_writer.h).
std::unique_ptr<FrameSink> OpenSink(const VideoOutput& output, int frames, std::string* error);

// Quotes one argument for the platform's shell (popen runs sh, _popen runs cmd.exe).
std::string ShellQuote(const std::string& arg);

}  // namespace zulhost
