// The lines of the pass timing (pass_timing.h), as the plug-in writes them and zulhost bench
// reads them back:
//   passes ms: stab 0.412 fields 0.950 hist 0.000 pre 0.000 state 0.000 main 2.731 ...
//   steps ms: stab 0.380 reveal 0.000 mask 0.120 blur 0.510 smooth 0.070 motion 0.190 ...
// zulhost links none of the plug-in, so the names, the formatter and the parser live here side
// by side, header only.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zul::diag {

// The stages of the frame, timed back to back, in frame order.
constexpr int kTimedPasses = 8;
enum TimedPass : int {
  kPassStab = 0,
  kPassFields,
  kPassHist,
  kPassPre,
  kPassState,
  kPassMain,
  kPassBlit,
  kPassDebris,
};

// The passes inside the stab and fields stages, timed separately with FX_FIELD_TIMES.
constexpr int kTimedSteps = 9;
enum TimedStep : int {
  kStepStab = 0,
  kStepReveal,
  kStepMask,
  kStepBlur,  // both blur passes
  kStepSmooth,
  kStepMotion,
  kStepPhysics,      // the physics pre-pass and the physics pass
  kStepLowPass,      // the inertia low-pass, or the still blocks of the nine taps
  kStepAfterFields,  // the after-fields hook (blob readback and tracking)
};

using PassTimes = std::array<double, kTimedPasses>;  // milliseconds, by TimedPass
using StepTimes = std::array<double, kTimedSteps>;   // milliseconds, by TimedStep

inline constexpr char kPassLineHead[] = "passes ms:";
inline constexpr char kStepLineHead[] = "steps ms:";
inline constexpr const char* kPassNames[kTimedPasses] = {"stab",  "fields", "hist", "pre",
                                                         "state", "main",   "blit", "debris"};
inline constexpr const char* kStepNames[kTimedSteps] = {
    "stab", "reveal", "mask", "blur", "smooth", "motion", "physics", "lowpass", "hook"};

namespace pass_lines_detail {

// "<head> <name> <value> <name> <value> ...\n", each value with three decimals.
template <size_t N>
std::string Format(const char* head, const char* const (&names)[N],
                   const std::array<double, N>& values) {
  std::string line = head;
  for (size_t k = 0; k < N; ++k) {
    line += ' ';
    line += names[k];
    line += ' ';
    const int length = std::snprintf(nullptr, 0, "%.3f", values[k]);
    if (length <= 0) return std::string();
    std::string number(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(&number[0], number.size(), "%.3f", values[k]);
    number.resize(static_cast<size_t>(length));
    line += number;
  }
  line += '\n';
  return line;
}

// Reads what Format wrote from the start of `line`; text after the last value is ignored.
template <size_t N>
bool Parse(const char* line, const char* head, const char* const (&names)[N],
           std::array<double, N>* values) {
  const size_t headLength = std::strlen(head);
  if (line == nullptr || std::strncmp(line, head, headLength) != 0) return false;
  const char* p = line + headLength;
  std::array<double, N> got{};
  for (size_t k = 0; k < N; ++k) {
    const size_t nameLength = std::strlen(names[k]);
    if (p[0] != ' ' || std::strncmp(p + 1, names[k], nameLength) != 0 || p[1 + nameLength] != ' ') {
      return false;
    }
    p += nameLength + 2;
    char* end = nullptr;
    got[k] = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
  }
  *values = got;
  return true;
}

// The mean of every line of the kind found in `text` (wherever one starts); false when there is
// none.
template <size_t N>
bool Mean(const std::string& text, const char* head, const char* const (&names)[N],
          std::array<double, N>* means) {
  std::array<double, N> sum{}, one{};
  int lines = 0;
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    if (!Parse(text.c_str() + at, head, names, &one)) continue;
    for (size_t k = 0; k < N; ++k) sum[k] += one[k];
    ++lines;
  }
  if (lines == 0) return false;
  for (size_t k = 0; k < N; ++k) sum[k] /= lines;
  *means = sum;
  return true;
}

}  // namespace pass_lines_detail

// "passes ms: stab ... debris ...\n" with the mean milliseconds per pass, in pass order.
inline std::string FormatPassLine(const PassTimes& meanMs) {
  return pass_lines_detail::Format(kPassLineHead, kPassNames, meanMs);
}

// "steps ms: stab ... hook ...\n" with the mean milliseconds per step, in step order.
inline std::string FormatStepLine(const StepTimes& meanMs) {
  return pass_lines_detail::Format(kStepLineHead, kStepNames, meanMs);
}

// One line as FormatPassLine writes it, from its start (text after it is ignored); false, with
// `ms` untouched, when it is not one.
inline bool ParsePassLine(const char* line, PassTimes* ms) {
  return pass_lines_detail::Parse(line, kPassLineHead, kPassNames, ms);
}
inline bool ParseStepLine(const char* line, StepTimes* ms) {
  return pass_lines_detail::Parse(line, kStepLineHead, kStepNames, ms);
}

// The mean of each pass (step) over every pass (step) line in `text`, such as a captured
// standard error stream; false when there is none.
inline bool MeanPassLines(const std::string& text, PassTimes* means) {
  return pass_lines_detail::Mean(text, kPassLineHead, kPassNames, means);
}
inline bool MeanStepLines(const std::string& text, StepTimes* means) {
  return pass_lines_detail::Mean(text, kStepLineHead, kStepNames, means);
}

// Whether a line begins as a pass or a step line does.
inline bool IsPassTimingLine(const std::string& line) {
  return line.rfind(kPassLineHead, 0) == 0 || line.rfind(kStepLineHead, 0) == 0;
}

}  // namespace zul::diag
