/*
 * Reads the operating system's CPU counters and converts them to milliseconds, through Win32 on
 * Windows and POSIX clocks elsewhere. A failed query yields 0.0, which callers cannot tell from a
 * true zero.
 */
#include "tools/host/cpu_time.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace zulhost {

#ifdef _WIN32
namespace {

// Joins the two 32-bit halves into one 64-bit tick count; 10,000 ticks make 1 ms.
double FileTimeMs(const FILETIME& t) {
  ULARGE_INTEGER v;
  v.LowPart = t.dwLowDateTime;
  v.HighPart = t.dwHighDateTime;
  return static_cast<double>(v.QuadPart) / 1e4;  // 100 ns units
}

}  // namespace

double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  return FileTimeMs(kernel) + FileTimeMs(user);
}

double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
  return FileTimeMs(kernel) + FileTimeMs(user);
}
#else
namespace {

// Two seconds and 500,000,000 ns give 2000 + 500 = 2500 ms.
double ClockMs(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return 0.0;
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

double ProcessCpuMs() { return ClockMs(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadCpuMs() { return ClockMs(CLOCK_THREAD_CPUTIME_ID); }
#endif

}  // namespace zulhost
