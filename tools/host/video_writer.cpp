/*
 * Pipes raw RGBA frames into ffmpeg and, when there is sound, runs ffmpeg a second time to add it.
 * OpenVideoWriter builds the command, opens the pipe and hands it to a VideoWriter, whose caller
 * writes the frames and then has to call Close to learn whether the video was made. With sound,
 * the frames go to a file beside the output first, and Close joins that file with the sound under
 * the final name.
 */
#include "tools/host/video_writer.h"

#include <cstdio>

#include "tools/host/files.h"
#include "tools/host/probe.h"

#if defined(_WIN32)
#include <stdio.h>
#else
#include <csignal>
#endif

namespace zulhost {
namespace {

bool RemoveFile(const std::string& path) {
#if defined(_WIN32)
  return _wremove(Widen(path).c_str()) == 0;
#else
  return std::remove(path.c_str()) == 0;
#endif
}

bool RenameFile(const std::string& from, const std::string& to) {
  // A rename on Windows fails if the new name exists, so it is removed first. The result is
  // ignored because there may be nothing to remove.
  RemoveFile(to);
#if defined(_WIN32)
  return _wrename(Widen(from).c_str(), Widen(to).c_str()) == 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// "out/clip.mov" -> "out/clip.zulhost-video.mov": the same container, beside the output.
std::string VideoOnlyName(const std::string& name) {
  const std::string ext = Extension(name);
  if (ext.empty()) return name + ".zulhost-video";
  // The extra 1 is the dot: "a.mov" has 5 characters, less 3 and 1 leaves "a".
  return name.substr(0, name.size() - ext.size() - 1) + ".zulhost-video." + ext;
}

class VideoWriter final : public FrameSink {
 public:
  VideoWriter(FILE* pipe, VideoOutput out, std::string target)
      : pipe_(pipe), out_(std::move(out)), target_(std::move(target)) {}
  // Without Close only the pipe is ended: no sound is added, and the file with the frames stays
  // where it is.
  ~VideoWriter() override {
    if (pipe_) ClosePipe(pipe_);
  }

  // The frame number is ignored, so frames must come in playing order. The picture is copied
  // because its alpha or colour is changed before it is sent.
  bool Write(int, const Image& premultiplied, std::string* error) override {
    if (!pipe_) return false;
    frame_ = premultiplied;
    if (out_.codec && out_.codec->alpha == AlphaStore::kStraight) {
      Unpremultiply(&frame_);
    } else {
      // Premultiplied colour with alpha dropped is the picture over black.
      for (size_t i = 3; i < frame_.rgba.size(); i += 4) frame_.rgba[i] = 255;
    }
    if (std::fwrite(frame_.rgba.data(), 1, frame_.rgba.size(), pipe_) != frame_.rgba.size()) {
      *error = "ffmpeg stopped taking frames for " + out_.name;
      return false;
    }
    ++written_;
    return true;
  }

  bool Close(std::string* error) override {
    // Close clears the pipe, so a second Close or a later Write returns false and leaves `*error`
    // as it was.
    if (!pipe_) return false;
    // ffmpeg finishes the file only once its input ends, so this comes before anything that uses
    // the target.
    const int status = ClosePipe(pipe_);
    pipe_ = nullptr;
    // Tested before the status, so that an empty run gets its own message and not the one about
    // ffmpeg.
    if (written_ == 0) {
      RemoveFile(target_);
      *error = "no frame rendered; " + out_.name + " not written";
      return false;
    }
    if (status != 0) {
      *error = "ffmpeg failed to write " + out_.name + " (is ffmpeg installed and on the PATH?)";
      return false;
    }
    if (target_ == out_.name) return true;
    // The sound, cut to the frames there are.
    const double seconds = written_ / out_.fps;
    // 90 frames at 30 a second give 3 seconds of sound.
    FILE* mux = OpenPipe(AudioMuxCommand(out_, target_, seconds, out_.name), false);
    const bool muxed = mux && ClosePipe(mux) == 0;
    if (muxed) {
      RemoveFile(target_);
      return true;
    }
    // The sound could not be added, so the silent video takes the output's name, replacing
    // whatever the failed run left there. That counts as success, with a warning.
    if (!RenameFile(target_, out_.name)) {
      *error = "cannot rename " + target_ + " to " + out_.name;
      return false;
    }
    std::fprintf(stderr, "zulhost: warning: ffmpeg could not add the sound of %s; %s has none\n",
                 out_.audioFrom.c_str(), out_.name.c_str());
    return true;
  }

 private:
  FILE* pipe_;
  VideoOutput out_;
  std::string target_;  // where ffmpeg writes the frames (beside the output when sound follows)
  Image frame_;
  int written_ = 0;
};

}  // namespace

// The prefix covers a single command only; in "a; b" the second would run without it.
std::string Detached(const std::string& command) {
#if defined(_WIN32)
  return command;
#else
  // A session of its own: the terminal's SIGINT goes to the foreground process group only.
  return "exec setsid " + command;
#endif
}

std::string VideoWriterCommand(const VideoOutput& out, const std::string& target) {
  // Raw video has no header, so format, size and rate must be given here and must match the bytes
  // that Write sends.
  std::string cmd = "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(out.width) +
                    "x" + std::to_string(out.height) + " -r " + RateText(out.fps) + " -i -";
  if (!out.codec) {
    // Most players want 4:2:0, which needs even sides.
    cmd += " -vf " + ShellQuote("pad=ceil(iw/2)*2:ceil(ih/2)*2") + " -pix_fmt yuv420p";
  } else {
    const int m = out.codec->sideMultiple;
    if ((m > 1) && (out.width % m != 0 || out.height % m != 0)) {
      const std::string side = std::to_string(m);
      // Rounds each side up and keeps the picture at the top left: with a multiple of 4, a width
      // of 1918 becomes 1920. The added edge is transparent.
      cmd += " -vf " + ShellQuote("pad=ceil(iw/" + side + ")*" + side + ":ceil(ih/" + side + ")*" +
                                  side + ":0:0:color=black@0");
    }
    cmd += std::string(" -c:v ") + out.codec->encoder + " " + out.codec->arguments;
  }
  return Detached(cmd + " " + ShellQuote(target));
}

// Describes the choice AudioMuxCommand makes, so the two tests of the container must stay the
// same. An empty result means no sound.
std::string AudioPlan(const VideoOutput& out) {
  if (out.audioFrom.empty() || out.audioCodec.empty()) return "";
  const std::string ext = Extension(out.name);
  if (ContainerTakesAudio(ext, out.audioCodec)) return "copied (" + out.audioCodec + ")";
  const std::string enc = AudioEncoderFor(ext);
  return "encoded as " + std::string(enc == "libopus" ? "opus" : enc) + " (from " + out.audioCodec +
         ")";
}

std::string AudioMuxCommand(const VideoOutput& out, const std::string& video, double seconds,
                            const std::string& target) {
  // The container is judged by the output's name, not by `target`.
  const std::string ext = Extension(out.name);
  const std::string audio =
      ContainerTakesAudio(ext, out.audioCodec) ? "copy" : AudioEncoderFor(ext);
  char span[32];
  std::snprintf(span, sizeof span, "%.6f", seconds);
  // Takes the picture from the first input and the sound from the second. The video is copied, so
  // it is not encoded twice.
  return Detached("ffmpeg -v error -nostdin -y -i " + ShellQuote(video) + " -i " +
                  ShellQuote(out.audioFrom) + " -map 0:v:0 -map 1:a:0 -c:v copy -c:a " + audio +
                  " -t " + span + " " + ShellQuote(target));
}

// Ignoring SIGPIPE applies to the whole process and stays in force after this returns.
std::unique_ptr<FrameSink> OpenVideoWriter(const VideoOutput& out, std::string* error) {
#if !defined(_WIN32)
  // A dying ffmpeg must turn into a write error, not kill the host.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Both fields must be set; with either one empty, ffmpeg writes straight to the output and Close
  // has nothing to add.
  const bool sound = !out.audioFrom.empty() && !out.audioCodec.empty();
  const std::string target = sound ? VideoOnlyName(out.name) : out.name;
  FILE* pipe = OpenPipe(VideoWriterCommand(out, target), true);
  if (!pipe) {
    *error = "cannot run ffmpeg";
    return nullptr;
  }
  return std::make_unique<VideoWriter>(pipe, out, target);
}

}  // namespace zulhost
