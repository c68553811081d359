/*
 * Turns the name of an input or output into a source or sink of frames. ClassifyMedia picks the
 * kind from the name, and ProbeInput, OpenSource and OpenSink each switch on that kind. PNG and
 * video sources hand out premultiplied frames at the size asked for; video comes as raw pixels
 * through a pipe from an ffmpeg process, whose messages take a separate way through a temporary
 * file. Read returns false at the end of the input as well as on failure, and at a normal end it
 * leaves the error text untouched, so callers should pass in an empty one.
 */
#include "tools/host/media.h"

#include <cstdio>
#include <vector>

#include "tools/host/files.h"
#include "tools/host/png_writer.h"
#include "tools/host/probe.h"
#include "tools/host/scenes.h"
#include "tools/host/video_writer.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>

#include <cstdlib>
#endif

namespace zulhost {
namespace {

// Only `s` is lowered, and only its ASCII letters, so `tail` must be given in lower case: "A.PNG"
// ends with ".png", but nothing ends with ".PNG".
bool EndsWith(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    const char a = s[s.size() - tail.size() + i];
    const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
    if (lower != tail[i]) return false;
  }
  return true;
}

// Reads a PNG and brings it to the premultiplied form at the wanted size.
bool LoadPicture(const std::string& path, int width, int height, FitMode fit, Image* out,
                 std::string* error) {
  Image img;
  if (!ReadPng(path, &img, error)) return false;
  // This comes before the fit because resampling expects premultiplied pixels: averaging straight
  // colours would let the hidden colour of transparent pixels leak into the edges.
  Premultiply(&img);
  *out = FitPicture(img, width, height, fit);
  return true;
}

// Draws each frame from the time alone and ignores the index, so frames can be asked for in any
// order. It never ends; the caller has to limit the number of frames.
class DemoSource final : public FrameSource {
 public:
  DemoSource(int w, int h, bool backdrop, Scene scene)
      : w_(w), h_(h), backdrop_(backdrop), scene_(scene) {}
  bool Read(int, double seconds, Image* frame, std::string*) override {
    RenderScene(scene_, seconds, w_, h_, backdrop_, frame);
    return true;
  }

 private:
  int w_, h_;
  bool backdrop_;
  Scene scene_;
};

// Holds one picture, already fitted, and copies it out on every Read, so this source never ends
// either.
class PngFileSource final : public FrameSource {
 public:
  explicit PngFileSource(Image picture) : picture_(std::move(picture)) {}
  bool Read(int, double, Image* frame, std::string*) override {
    *frame = picture_;
    return true;
  }

 private:
  Image picture_;
};

class PngSequenceSource final : public FrameSource {
 public:
  PngSequenceSource(std::string pattern, int first, int w, int h, FitMode fit)
      : pattern_(std::move(pattern)), first_(first), w_(w), h_(h), fit_(fit) {}
  bool Read(int index, double, Image* frame, std::string* error) override {
    // The index counts from 0 and first_ is the number of the first file: with first_ at 1, index
    // 4 reads file 5. A gap in the numbering ends the sequence there.
    const std::string path = ExpandFramePattern(pattern_, first_ + index);
    if (!FileExists(path)) return false;  // end of the sequence
    return LoadPicture(path, w_, h_, fit_, frame, error);
  }

 private:
  std::string pattern_;
  int first_, w_, h_;
  FitMode fit_;
};

// An ffmpeg reader's error stream goes to a file of its own, which the host passes on to its
// own stderr as frames are read. When the host stops before the end of the input it closes the
// pipe, and ffmpeg then reports the broken pipe as errors; only those lines, written after the
// host let go, are dropped.
class ReaderLog {
 public:
  ReaderLog() = default;
  // A copy's destructor would delete the file while the other object still used it.
  ReaderLog(const ReaderLog&) = delete;
  ReaderLog& operator=(const ReaderLog&) = delete;
  ~ReaderLog() {
#if defined(_WIN32)
    if (!widePath_.empty()) DeleteFileW(widePath_.c_str());
#else
    if (!path_.empty()) std::remove(path_.c_str());
#endif
  }

  // Makes the file; false when there is no temporary folder to make it in.
  bool Create() {
#if defined(_WIN32)
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    wchar_t name[MAX_PATH];
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, L"zul", 0, name) == 0) return false;
    // Stored as soon as the file exists, so the destructor removes it even if the conversion below
    // fails.
    widePath_ = name;
    // With a length of -1 the size includes the closing zero, which is cut off again below; 0
    // means failure and 1 an empty name.
    const int size = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return false;
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, &utf8[0], size, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(size - 1));
    path_ = utf8;
#else
    const char* folder = std::getenv("TMPDIR");
    std::string pattern =
        std::string(folder && *folder ? folder : "/tmp") + "/zulhost-ffmpeg-XXXXXX";
    // mkstemp writes the final name over the X's, hence the writable buffer, and creates the file.
    // The descriptor is not needed, since the shell opens the file by name.
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) return false;
    close(fd);
    path_ = pattern;
#endif
    return true;
  }

  // What to add to the reader's command line (nothing without a file).
  std::string Redirection() const {
    return path_.empty() ? "" : " 2>" + ShellQuote(path_);
  }

  // Copies to stderr what ffmpeg wrote since the last call: whole lines only, unless `all`.
  void Forward(bool all) {
    if (path_.empty()) return;
    // Opened afresh on each call while ffmpeg may still be writing; offset_ marks how far earlier
    // calls got.
    FILE* f = OpenFile(path_, "rb");
    if (!f) return;
    std::string text;
    if (std::fseek(f, offset_, SEEK_SET) == 0) {
      char buffer[4096];
      size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    }
    std::fclose(f);
    // Cuts after the last line end. Of "abc\nde" four bytes go out, and since offset_ advances by
    // just those, "de" is read again next time with the rest of its line.
    if (!all) text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    offset_ += static_cast<long>(text.size());
  }

 private:
  std::string path_;  // UTF-8
#if defined(_WIN32)
  std::wstring widePath_;
#endif
  long offset_ = 0;
};

// Open must succeed before Read can deliver anything. A null pipe_ means not opened or already
// finished; both Read and the destructor rely on that.
class VideoSource final : public FrameSource {
 public:
  VideoSource(std::string name, int w, int h, std::string filter)
      : name_(std::move(name)), w_(w), h_(h), filter_(std::move(filter)) {}
  ~VideoSource() override {
    if (!pipe_) return;
    // Stopped before the end of the input: what ffmpeg said until now still counts.
    log_.Forward(true);
    // log_ is destroyed after this body, so its file still exists while ffmpeg shuts down.
    ClosePipe(pipe_);
  }

  bool Open(std::string* error) {
    // Without a temporary folder ffmpeg writes to our stderr directly.
    log_.Create();
    // -nostdin keeps ffmpeg away from the host's own input. The output is headerless RGBA, so
    // frame borders follow from the size alone: the filter must yield exactly w_ x h_, or every
    // later frame would be shifted.
    const std::string cmd = Detached("ffmpeg -v error -nostdin -i " + ShellQuote(name_) + " -vf " +
                                     ShellQuote(filter_) + " -f rawvideo -pix_fmt rgba -") +
                            log_.Redirection();
    pipe_ = OpenPipe(cmd, false);
    if (!pipe_) {
      *error = "cannot run ffmpeg";
      return false;
    }
    return true;
  }

  bool Read(int, double, Image* frame, std::string* error) override {
    if (!pipe_) return false;
    Image img(w_, h_);
    const size_t got = std::fread(img.rgba.data(), 1, img.rgba.size(), pipe_);
    // fread waits until the buffer is full, so a short count means the stream ended or failed. A
    // partly filled frame is dropped.
    if (got != img.rgba.size()) {
      // ffmpeg ended by itself: everything it said matters.
      const int status = ClosePipe(pipe_);
      pipe_ = nullptr;
      log_.Forward(true);
      // Once a frame has arrived, a bad exit status just ends the input, and ffmpeg's forwarded
      // messages tell the reason.
      if (status != 0 && frames_ == 0) {
        *error = "ffmpeg could not decode " + name_ + " (is ffmpeg installed and on the PATH?)";
      }
      return false;
    }
    log_.Forward(false);
    ++frames_;
    Premultiply(&img);
    *frame = std::move(img);
    return true;
  }

 private:
  std::string name_;
  int w_, h_;
  std::string filter_;  // ffmpeg's filters from the clip to frames of w_ x h_
  FILE* pipe_ = nullptr;
  ReaderLog log_;
  int frames_ = 0;
};

}  // namespace

std::string ShellQuote(const std::string& arg) {
#if defined(_WIN32)
  return "\"" + arg + "\"";
#else
  std::string out = "'";
  for (char c : arg) {
    // Nothing is special inside single quotes but the quote itself, so each one closes the string,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
#endif
}

// Looks at the name without touching the disk. Scene names win over files, and whatever is neither
// a scene nor a .png is left to ffmpeg. A .png name with no integer conversion, or with two,
// counts as a single file.
MediaKind ClassifyMedia(const std::string& name) {
  Scene scene;
  if (SceneNamed(name, &scene)) return MediaKind::Demo;
  if (EndsWith(name, ".png")) {
    return IsFramePattern(name) ? MediaKind::PngSequence : MediaKind::PngFile;
  }
  return MediaKind::Video;
}

bool ProbeInput(const std::string& name, MediaInfo* info, std::string* error) {
  *info = MediaInfo();
  switch (ClassifyMedia(name)) {
    case MediaKind::Demo:
      // A scene is drawn at whatever size is asked for, so there is nothing to probe; the error
      // text stays unset.
      return false;
    case MediaKind::PngFile:
    case MediaKind::PngSequence: {
      std::string path = name;
      if (ClassifyMedia(name) == MediaKind::PngSequence) {
        // Sequences may start at 0 or 1, the same rule as in OpenSource.
        path = ExpandFramePattern(name, 0);
        if (!FileExists(path)) path = ExpandFramePattern(name, 1);
      }
      Image img;
      if (!ReadPng(path, &img, error)) return false;
      info->width = img.width;
      info->height = img.height;
      std::string rate;
      // The first frame's rate stands for the whole sequence; without the chunk, fps keeps its
      // default.
      if (ClassifyMedia(name) == MediaKind::PngSequence && ReadPngText(path, kPngRateKey, &rate)) {
        info->fps = ParseRate(rate);
      }
      return true;
    }
    case MediaKind::Video:
      return ProbeVideo(name, info, error);
  }
  return false;
}

bool ProbeInputSize(const std::string& name, int* width, int* height, std::string* error) {
  MediaInfo info;
  if (!ProbeInput(name, &info, error)) return false;
  *width = info.width;
  *height = info.height;
  return true;
}

std::unique_ptr<FrameSource> OpenSource(const std::string& name, int width, int height,
                                        bool backdrop, const SourceOptions& options,
                                        std::string* error) {
  switch (ClassifyMedia(name)) {
    case MediaKind::Demo: {
      Scene scene = Scene::kDemo;
      SceneNamed(name, &scene);
      return std::make_unique<DemoSource>(width, height, backdrop, scene);
    }
    case MediaKind::PngFile: {
      Image img;
      // Decoding here reports a bad file on opening instead of at the first frame.
      if (!LoadPicture(name, width, height, options.fit, &img, error)) return nullptr;
      return std::make_unique<PngFileSource>(std::move(img));
    }
    case MediaKind::PngSequence: {
      int first = 0;
      // Files that start at 5, say, are refused below, with both tried names in the message.
      if (!FileExists(ExpandFramePattern(name, 0))) first = 1;
      if (!FileExists(ExpandFramePattern(name, first))) {
        *error = "no file " + ExpandFramePattern(name, 0) + " or " + ExpandFramePattern(name, 1);
        return nullptr;
      }
      return std::make_unique<PngSequenceSource>(name, first, width, height, options.fit);
    }
    case MediaKind::Video: {
      if (!FileExists(name)) {
        *error = "no file " + name;
        return nullptr;
      }
      MediaInfo info;
      info.width = options.videoWidth;
      info.height = options.videoHeight;
      // A size known to the caller saves a probe; if either side is missing, both are probed.
      if ((info.width <= 0 || info.height <= 0) && !ProbeVideo(name, &info, error)) return nullptr;
      std::string filter = FitFilter(info.width, info.height, width, height, options.fit);
      // The rate filter runs first, so frames it drops are never scaled: a 60 fps clip read at 30
      // loses about half of them before the fit.
      if (options.fps > 0) filter = "fps=" + RateText(options.fps) + "," + filter;
      auto source = std::make_unique<VideoSource>(name, width, height, filter);
      if (!source->Open(error)) return nullptr;
      return source;
    }
  }
  return nullptr;
}

std::unique_ptr<FrameSink> OpenSink(const VideoOutput& out, int frames, std::string* error) {
  const std::string& name = out.name;
  // Folders must exist before a writer opens its file. Scene names are left out, as they are
  // refused just below.
  if (ClassifyMedia(name) != MediaKind::Demo && !MakeParentFolders(name, error)) return nullptr;
  switch (ClassifyMedia(name)) {
    case MediaKind::Demo:
      *error = "\"demo\" is not an output";
      return nullptr;
    case MediaKind::PngFile:
      // A fixed name has room for one picture; each further frame would overwrite the last.
      if (frames != 1) {
        *error = name + ": several frames need a pattern such as frame_%04d.png";
        return nullptr;
      }
      return OpenPngWriter(name, "", 1);
    case MediaKind::PngSequence:
      return OpenPngWriter(name, RateText(out.fps));
    case MediaKind::Video:
      return OpenVideoWriter(out, error);
  }
  return nullptr;
}

}  // namespace zulhost
