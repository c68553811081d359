/*
 * Turns a frame count and elapsed seconds into a status text and prints it to one stream. The
 * constructor settles kAuto into a bar or lines; Update then formats through ProgressText and
 * either redraws one line or adds one when it is due. Finish ends the bar's line, so it belongs
 * after the last Update.
 */
#include "tools/host/progress.h"

#include <cstdio>

#include "tools/host/probe.h"

namespace zulhost {

bool ParseProgressMode(const std::string& text, ProgressMode* mode) {
  if (text == "bar") {
    *mode = ProgressMode::kBar;
  } else if (text == "lines") {
    *mode = ProgressMode::kLines;
  } else if (text == "none") {
    *mode = ProgressMode::kNone;
  } else {
    return false;
  }
  return true;
}

std::string ProgressText(int done, int total, double seconds) {
  const double fps = seconds > 0 ? done / seconds : 0.0;
  char text[128];
  if (total > 0) {
    std::snprintf(text, sizeof text, "%d/%d frames, %.1f fps", done, total, fps);
    std::string out = text;
    // A rate of 0 would divide by zero, so it gets no ETA.
    if (fps > 0) out += ", ETA " + ClockText((total - done) / fps);
    return out;
  }
  std::snprintf(text, sizeof text, "%d frames, %.1f fps", done, fps);
  return text;
}

Progress::Progress(ProgressMode mode, int total, bool terminal, double lineInterval, std::FILE* out)
    : mode_(mode), total_(total), interval_(lineInterval), nextLine_(lineInterval), out_(out) {
  if (mode_ == ProgressMode::kAuto) mode_ = terminal ? ProgressMode::kBar : ProgressMode::kLines;
  // A bar needs a terminal to redraw it; into a log it would be one endless line.
  if (mode_ == ProgressMode::kBar && !terminal) mode_ = ProgressMode::kLines;
}

void Progress::Update(int done, double seconds) {
  if (mode_ == ProgressMode::kNone) return;
  const std::string text = ProgressText(done, total_, seconds);
  if (mode_ == ProgressMode::kLines) {
    // A late call prints one line, not several: with a 5 s interval, a call at 12 s moves
    // nextLine_ on to 15.
    if (seconds < nextLine_) return;
    while (nextLine_ <= seconds) nextLine_ += interval_;
    std::fprintf(out_, "zulhost: %s\n", text.c_str());
    std::fflush(out_);
    return;
  }
  std::string bar;
  if (total_ > 0) {
    const int width = 30;
    // Widened so that done * width cannot overflow an int; 2 of 4 fills 15 cells.
    const int filled = static_cast<int>(static_cast<long long>(done) * width / total_);
    bar = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
  }
  std::fprintf(out_, "\r%s%s \x1b[K", bar.c_str(), text.c_str());
  std::fflush(out_);
  shown_ = true;
}

void Progress::Finish() {
  if (shown_) std::fprintf(out_, "\n");
  shown_ = false;
}

}  // namespace zulhost
