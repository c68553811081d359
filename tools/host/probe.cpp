/*
 * Runs ffprobe on a video and turns its text into a MediaInfo, and formats rates and times as
 * text. ProbeVideo collects the whole output, then ParseProbe walks it line by line, with Field
 * picking out values and ParseRate reading fractions. Missing or non-numeric values become 0 on
 * the way, which is what triggers the fallbacks for rate, duration and frame count.
 */
#include "tools/host/probe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/host/files.h"
#include "tools/host/media.h"

namespace zulhost {
namespace {

// Matching the key together with its "=" keeps "duration" from matching an item such as
// "duration_ts=5". A missing key gives an empty string, which atoi and atof read as 0.
std::string Field(const std::string& line, const std::string& key) {
  std::istringstream in(line);
  for (std::string item; std::getline(in, item, '|');) {
    if (item.compare(0, key.size() + 1, key + "=") == 0) return item.substr(key.size() + 1);
  }
  return "";
}

}  // namespace

// Without a slash the whole text is the numerator, over 1. Rates above 1000 count as unknown:
// "90000/1" gives 0, so ParseProbe goes on to the average rate.
double ParseRate(const std::string& text) {
  const size_t slash = text.find('/');
  const double num = std::atof(text.substr(0, slash).c_str());
  const double den = slash == std::string::npos ? 1.0 : std::atof(text.substr(slash + 1).c_str());
  if (!(num > 0) || !(den > 0)) return 0.0;
  const double rate = num / den;
  return rate > 0 && rate <= 1000 ? rate : 0.0;
}

bool ParseProbe(const std::string& text, MediaInfo* info) {
  *info = MediaInfo();
  bool video = false;
  double formatDuration = 0.0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string type = Field(line, "codec_type");
    if (type == "video" && !video) {
      video = true;
      info->width = std::atoi(Field(line, "width").c_str());
      info->height = std::atoi(Field(line, "height").c_str());
      // The stream's base rate; its average where the base rate is missing (variable rate).
      info->fps = ParseRate(Field(line, "r_frame_rate"));
      if (info->fps == 0.0) info->fps = ParseRate(Field(line, "avg_frame_rate"));
      info->duration = std::atof(Field(line, "duration").c_str());
      const std::string n = Field(line, "nb_frames");
      if (!n.empty() && n != "N/A" && std::atoi(n.c_str()) > 0) info->frames = std::atoi(n.c_str());
    } else if (type == "audio" && info->audioCodec.empty()) {
      info->audioCodec = Field(line, "codec_name");
    } else if (type.empty() && line.compare(0, 7, "format|") == 0) {
      formatDuration = std::atof(Field(line, "duration").c_str());
    }
  }
  // Must come before the frame count below, which may need the container's duration.
  if (!(info->duration > 0)) info->duration = formatDuration > 0 ? formatDuration : 0.0;
  // For example, 2.002 s at 30000/1001 rounds to 60 frames. A count given by the stream is kept.
  if (info->frames < 0 && info->duration > 0 && info->fps > 0) {
    info->frames = static_cast<int>(std::lround(info->duration * info->fps));
  }
  // An unknown rate, duration or frame count does not fail the parse; only a missing video stream
  // or size does.
  return video && info->width > 0 && info->height > 0;
}

bool ProbeVideo(const std::string& path, MediaInfo* info, std::string* error) {
  if (!FileExists(path)) {
    *error = "no file " + path;
    return false;
  }
  const std::string cmd =
      "ffprobe -v error -show_entries "
      "stream=codec_type,codec_name,width,height,r_frame_rate,avg_frame_rate,nb_frames,duration:"
      "format=duration -of compact " +
      ShellQuote(path);
  FILE* pipe = OpenPipe(cmd, false);
  if (!pipe) {
    *error = "cannot run ffprobe";
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  ClosePipe(pipe);
  if (!ParseProbe(text, info)) {
    *error = "ffprobe found no video stream in " + path;
    return false;
  }
  return true;
}

std::string RateText(double fps) {
  for (double base : {24.0, 30.0, 48.0, 60.0, 120.0}) {
    // The tolerance accepts a typed 23.98 (0.004 from 24000/1001) but leaves 24 alone, which is
    // 0.024 away.
    const double ntsc = base * 1000.0 / 1001.0;
    // 29.97 as users type it, or 30000/1001 as a probe gives it.
    if (std::fabs(fps - ntsc) < 0.006) {
      return std::to_string(static_cast<int>(base * 1000)) + "/1001";
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", fps);
  return text;
}

std::string ClockText(double seconds) {
  // Rounding before the split carries properly: 59.6 becomes 60 and prints "1:00".
  long s = std::lround(seconds < 0 ? 0 : seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

}  // namespace zulhost
