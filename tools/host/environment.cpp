#include "tools/host/environment.h"

#include <cstdio>
#include <cstdlib>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace zulhost {

int EnvironmentFailure(const std::string& sentence) {
  std::fprintf(stderr, "zulhost: %s\n", sentence.c_str());
  return kExitEnvironment;
}

std::string NoGlContextSentence(const std::string& detail) {
#if defined(_WIN32)
  const char* needs =
      "zulhost needs OpenGL 4.1 core through WGL: a display driver that has it (under wine, an "
      "X display with Mesa: start Xvfb and set DISPLAY)";
#else
  const char* needs =
      "zulhost needs OpenGL 4.1 core through EGL, which Mesa gives without a GPU or a display "
      "(Debian's libegl-mesa0 and libgl1-mesa-dri; check __EGL_VENDOR_LIBRARY_DIRS and "
      "LIBGL_DRIVERS_PATH if they are set)";
#endif
  return "no OpenGL context could be made (" + detail + "). " + needs + ".";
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
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (folder.empty()) folder = ".";
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
#endif
}

}  // namespace zulhost
