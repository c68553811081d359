// A render's progress on the standard error stream: a bar redrawn in place on a terminal, a
// line every few seconds into a log, or nothing. No GL.
#pragma once

#include <cstdio>
#include <string>

namespace zulhost {

enum class ProgressMode { kAuto, kBar, kLines, kNone };  // auto: a bar on a terminal, else lines
bool ParseProgressMode(const std::string& text, ProgressMode* mode);

// "34/100 frames, 18.0 fps, ETA 0:04" (total > 0) or "34 frames, 18.0 fps" (total unknown),
// for `done` frames after `seconds`.
std::string ProgressText(int done, int total, double seconds);

class Progress {
 public:
  // `total` 0 or less when unknown; `terminal` whether `out` is one (the mode kAuto follows).
  Progress(ProgressMode mode, int total, bool terminal, double lineInterval = 5.0,
           std::FILE* out = stderr);
  // After `done` frames, `seconds` into the render.
  void Update(int done, double seconds);
  // Ends the bar's line.
  void Finish();

 private:
  ProgressMode mode_;
  int total_;
  double interval_;
  double nextLine_;
  std::FILE* out_;
  bool shown_ = false;
};

}  // namespace zulhost
