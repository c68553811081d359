#include "kit/log.h"

#include <atomic>
#include <cstdio>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kit {
namespace {
std::atomic<ff::LogFn> g_callback{nullptr};
}

void SetLogCallback(ff::LogFn fn) { g_callback.store(fn); }

void Log(const std::string& line) {
  if (ff::LogFn fn = g_callback.load()) {
    // The callback takes a mutable char*; hand it a private copy.
    std::vector<char> copy(line.begin(), line.end());
    copy.push_back('\0');
    fn(copy.data());
    return;
  }
#if defined(_WIN32)
  OutputDebugStringA(line.c_str());
  OutputDebugStringA("\n");
#endif
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace kit
