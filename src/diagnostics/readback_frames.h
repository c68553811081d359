// Optional report of the blob readback's latency: how many frames after a copy was issued the
// readback found it done and read it (1 when the GPU keeps up, more while it is behind). For a
// host that queues frames and wants to know how late the blobs follow the picture. Switched on
// for the whole process by the environment variable FX_READBACK_FRAMES, read once when the
// library loads; every N copies read (by all instances together; N is the variable's value
// when it is a whole number from 1 to 1000, otherwise 30) one line goes to the standard error
// stream:
//   readback frames: copies 30 mean 1.000 max 1
// The line's formatter and its parser (for zulhost bench) live here side by side.
#pragma once

#include <cstdio>
#include <string>

namespace zul::diag {

struct ReadbackFrames {
  int copies = 0;     // copies read over the line's span
  double mean = 0.0;  // frames from issue to read, mean
  int max = 0;        // and largest
};

inline std::string FormatReadbackLine(const ReadbackFrames& r) {
  char text[96];
  std::snprintf(text, sizeof text, "readback frames: copies %d mean %.3f max %d", r.copies, r.mean,
                r.max);
  return text;
}

// Parses one line as FormatReadbackLine writes it (text after it on the line is ignored).
inline bool ParseReadbackLine(const char* line, ReadbackFrames* r) {
  ReadbackFrames got;
  if (std::sscanf(line, "readback frames: copies %d mean %lf max %d", &got.copies, &got.mean,
                  &got.max) != 3) {
    return false;
  }
  *r = got;
  return true;
}

bool ReadbackFramesEnabled();
// For tests: switches the report on or off and clears the sums; `sink` receives each line in
// place of the standard error stream (empty: the stream again).
void SetReadbackFramesForTesting(bool enabled, void (*sink)(const std::string&),
                                 int copiesPerLine = 30);
// The copies per line a value of FX_READBACK_FRAMES asks for (null: the switch is off, 0).
int ReadbackCopiesPerLine(const char* value);
// A copy issued `frames` frames ago was read now.
void ReadbackRead(int frames);

}  // namespace zul::diag
