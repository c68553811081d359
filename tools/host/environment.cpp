/*
 * Turns a failure of the machine into one sentence on stderr and the exit code that stands for it.
 * A context error is first sorted by its text, then worded for its kind, and EnvironmentFailure
 * prints the result; FailEnvironment joins the last two steps. Missing programs have their own
 * sentence, and ProgramOnPath looks for them without starting anything.
 */
#include "tools/host/environment.h"

#include <cstdio>
#include <cstdlib>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace zulhost {

// Works on the wording of the message and is case-sensitive, so rewording the context errors can
// change the result. "cannot create the hidden window" gives kNoDisplay; "eglGetDisplay failed"
// matches nothing and gives kNoGlContext.
EnvironmentProblem ClassifyContextError(const std::string& error) {
  // EGL's "display" is its own connection object, not a window system's: not a display.
  const bool display = error.find("window") != std::string::npos ||
                       error.find("DISPLAY") != std::string::npos ||
                       error.find("X display") != std::string::npos;
  return display ? EnvironmentProblem::kNoDisplay : EnvironmentProblem::kNoGlContext;
}

std::string EnvironmentSentence(EnvironmentProblem problem, const std::string& detail) {
  switch (problem) {
    case EnvironmentProblem::kNoDisplay:
      return "no display to make an OpenGL context on (" + detail +
             "): a problem of this machine, not of the plug-in; under wine start an X server "
             "(Xvfb :N) and set DISPLAY=:N";
    case EnvironmentProblem::kNoGlContext:
#if defined(_WIN32)
      return "no OpenGL 4.1 core context could be made (" + detail +
             "): a problem of this machine, not of the plug-in; zulhost needs OpenGL 4.1 core "
             "through WGL, from a display driver that has it";
#else
      return "no OpenGL 4.1 core context could be made (" + detail +
             "): a problem of this machine, not of the plug-in; zulhost needs OpenGL 4.1 core "
             "through EGL, which Mesa gives without a GPU or a display (Debian's libegl-mesa0 "
             "and libgl1-mesa-dri; check __EGL_VENDOR_LIBRARY_DIRS and LIBGL_DRIVERS_PATH if "
             "they are set)";
#endif
    case EnvironmentProblem::kMissingTool:
      return detail +
             " is not installed or not on PATH: a problem of this machine, not of the "
             "plug-in";
  }
  // Reached only by a value outside the enumeration; the detail alone is still worth printing.
  return detail;
}

int FailEnvironment(EnvironmentProblem problem, const std::string& detail) {
  return EnvironmentFailure(EnvironmentSentence(problem, detail));
}

int EnvironmentFailure(const std::string& sentence) {
  std::fprintf(stderr, "zulhost: %s\n", sentence.c_str());
  return kExitEnvironment;
}

std::string MissingProgramSentence(const std::string& program, const std::string& forWhat) {
  return program + " is not on the PATH; zulhost reads and writes " + forWhat + " through " +
         program + " (Debian's ffmpeg package has it).";
}

bool ProgramOnPath(const std::string& program) {
#if defined(_WIN32)
  (void)program;
  return true;
#else
  const char* path = std::getenv("PATH");
  // A name with a slash is a path already, so PATH is not searched, as in a shell.
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The "<=" lets a trailing empty entry count: in "/bin:" start reaches 5, the length, and one
  // more round runs. After the last entry start is length + 1, which ends the loop.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    // By POSIX convention an empty PATH entry means the current folder.
    if (folder.empty()) folder = ".";
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
#endif
}

}  // namespace zulhost
