/*
 * Decides a render's size, rate, length, codec and sound from the options and the probed input,
 * and words those decisions for the user. PlanRenderMedia fills in both the options left open and
 * the RenderMedia; the two banners read the pair back, so they belong after a plan that succeeded.
 * ListCodecs stands apart and only turns ffmpeg's encoder list into a table.
 */
#include "tools/host/render_media.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/host/files.h"

namespace zulhost {
namespace {

// Cuts trailing zeros, then a bare point: 29.970 becomes 29.97 and 30.000 becomes 30. The point
// ends the loop, so the zero of 30 itself survives.
std::string RateLabel(double fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", fps);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + " fps";
}

}  // namespace

// The chosen size and rate are written back into *o, so callers must read them there afterwards. A
// false return can come after *o and *m are partly filled.
bool PlanRenderMedia(RenderOptions* o, int frames, RenderMedia* m, std::string* error) {
  const MediaKind kind = ClassifyMedia(o->input);
  if (kind != MediaKind::Demo && !ProbeInput(o->input, &m->input, error)) return false;
  if (!o->sizeGiven && kind != MediaKind::Demo) o->size = {m->input.width, m->input.height};
  if (!o->fpsGiven && m->input.fps > 0) o->fps = m->input.fps;
  m->source.fit = o->fit;
  m->source.videoWidth = m->input.width;
  m->source.videoHeight = m->input.height;
  // Another rate than the clip's own: ffmpeg drops or repeats frames so that time holds.
  if (kind == MediaKind::Video && o->fpsGiven && std::fabs(o->fps - m->input.fps) > 1e-6) {
    m->source.fps = o->fps;
  }
  // The frames asked for, or as many as the clip holds when that is fewer (or all of it).
  m->expected = frames == INT_MAX ? -1 : frames;
  if (kind == MediaKind::Video && m->input.duration > 0) {
    // A resampled clip is counted at the new rate: 2 s asked for at 12.5 fps make 25 frames,
    // whatever the clip itself holds. Otherwise the probe's own count stands. A count of 0 leaves
    // expected as it was.
    const int clip = m->source.fps > 0 ? static_cast<int>(std::lround(m->input.duration * o->fps))
                                       : m->input.frames;
    if (clip > 0 && (m->expected < 0 || clip < m->expected)) m->expected = clip;
  }

  VideoOutput& out = m->output;
  out.name = o->output;
  out.width = o->size.width;
  out.height = o->size.height;
  out.fps = o->fps;
  // With no output file there is nothing to overwrite and no codec to choose; the size, rate and
  // expected count are already settled.
  if (o->output.empty()) return true;
  // equivalent() compares the files rather than their spelling, so a link or another path to the
  // input is caught too. With the error_code it returns false instead of throwing when the output
  // does not exist yet.
  std::error_code same;
  if (o->output == o->input ||
      (kind == MediaKind::Video && std::filesystem::equivalent(o->input, o->output, same))) {
    *error = "--output " + o->output + " is the input; the render would overwrite it";
    return false;
  }
  if (ClassifyMedia(o->output) != MediaKind::Video) {
    if (!o->codec.empty()) {
      *error = "--codec is for video outputs; " + o->output + " is a PNG output";
      return false;
    }
    return true;
  }
  if (!ChooseCodec(o->output, o->codec, &out.codec, error)) return false;
  // audioFrom stays unset for a silent input or with sound turned off; PNG outputs have returned
  // before this point.
  if (o->audio && kind == MediaKind::Video && !m->input.audioCodec.empty()) {
    out.audioFrom = o->input;
    out.audioCodec = m->input.audioCodec;
  }
  return true;
}

std::string InputBanner(const RenderOptions& o, const RenderMedia& m) {
  const MediaKind kind = ClassifyMedia(o.input);
  if (kind == MediaKind::Demo) return "input " + o.input + " (built-in scene), " + RateLabel(o.fps);
  std::string s = "input " + o.input + ": " + std::to_string(m.input.width) + "x" +
                  std::to_string(m.input.height);
  if (kind == MediaKind::Video) {
    s += m.input.fps > 0 ? ", " + RateLabel(m.input.fps) : ", no frame rate";
    if (m.input.duration > 0) {
      char length[64];
      std::snprintf(length, sizeof length, ", %.2f s", m.input.duration);
      s += length;
      if (m.input.frames > 0) s += " (" + std::to_string(m.input.frames) + " frames)";
    }
    s += m.input.audioCodec.empty() ? ", no sound" : ", sound " + m.input.audioCodec;
  } else if (kind == MediaKind::PngSequence) {
    s += ", PNG sequence, " + (m.input.fps > 0 ? RateLabel(m.input.fps) : "no rate of its own");
  }
  return s;
}

std::string OutputBanner(const RenderOptions& o, const RenderMedia& m) {
  std::string s = "output " + (o.output.empty() ? std::string("(none)") : o.output) + ": " +
                  std::to_string(o.size.width) + "x" + std::to_string(o.size.height);
  if (!o.output.empty() && ClassifyMedia(o.output) == MediaKind::Video) {
    const Codec* c = m.output.codec;
    s += c ? std::string(" ") + c->name +
                 (c->alpha == AlphaStore::kStraight ? " (straight alpha)" : " (over black)")
           : " (ffmpeg's default codec, over black)";
  } else if (!o.output.empty()) {
    s += " PNG (straight alpha)";
  }
  s += ", " + RateLabel(o.fps);
  // source.fps is set only when a video input is given a rate other than its own, so it doubles as
  // the mark of resampling.
  if (m.source.fps > 0) s += " (the input resampled)";
  s += ", " + (m.expected > 0 ? std::to_string(m.expected) : std::string("all")) + " frames";
  if (m.expected > 0) {
    char length[32];
    std::snprintf(length, sizeof length, " (%.2f s)", m.expected / o.fps);
    s += length;
  }
  if (ClassifyMedia(o.input) != MediaKind::Demo) {
    const std::string fit =
        FitDescription(m.input.width, m.input.height, o.size.width, o.size.height, o.fit);
    if (!fit.empty()) s += ", " + fit;
  }
  if (!o.output.empty() && ClassifyMedia(o.output) == MediaKind::Video) {
    // An empty plan is explained only when the input has sound and the user turned it off; a
    // silent input gets no remark.
    const std::string plan = AudioPlan(m.output);
    if (!plan.empty()) {
      s += ", sound " + plan;
    } else if (!m.input.audioCodec.empty() && !o.audio) {
      s += ", no sound (--no-audio)";
    }
  }
  return s;
}

int ListCodecs() {
  FILE* pipe = OpenPipe("ffmpeg -hide_banner -encoders", false);
  std::string text;
  if (pipe) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ClosePipe(pipe);
  }
  // Success is judged by the parsed list alone: a pipe that did not open and output that names no
  // encoder are both reported by the same message.
  const std::vector<std::string> encoders = ParseEncoderList(text);
  if (encoders.empty()) {
    std::fprintf(stderr, "zulhost: cannot run ffmpeg -encoders (is ffmpeg on the PATH?)\n");
    return 1;
  }
  std::fputs(CodecTable(encoders).c_str(), stdout);
  return 0;
}

}  // namespace zulhost
