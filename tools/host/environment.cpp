#include "tools/host/environment.h"

#include <cstdio>

namespace zulhost {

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
      return "no OpenGL 4.1 core context (" + detail +
             "): a problem of this machine, not of the plug-in; install a graphics driver "
             "with OpenGL 4.1";
#else
      return "no OpenGL 4.1 core context (" + detail +
             "): a problem of this machine, not of the plug-in; install Mesa's EGL "
             "(libegl-mesa0, libgl1-mesa-dri)";
#endif
    case EnvironmentProblem::kMissingTool:
      return detail +
             " is not installed or not on PATH: a problem of this machine, not of the "
             "plug-in";
  }
  return detail;
}

int FailEnvironment(EnvironmentProblem problem, const std::string& detail) {
  std::fprintf(stderr, "zulhost: %s\n", EnvironmentSentence(problem, detail).c_str());
  return kExitEnvironment;
}

}  // namespace zulhost
