#include "tools/host/stop_signal.h"

#include <csignal>
#if !defined(_WIN32)
#include <time.h>
#endif

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace zulhost {
namespace {

volatile std::sig_atomic_t g_stop = 0;

#if defined(_WIN32)
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (g_stop != 0) return FALSE;  // the second time: the system's default, which ends us
  g_stop = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  return TRUE;
}
#else
volatile std::sig_atomic_t g_firstSecond = 0;

long MonotonicSecond() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);  // safe in a signal handler
  return static_cast<long>(now.tv_sec);
}

extern "C" void OnStopSignal(int signal) {
  if (g_stop == 0) {
    g_stop = signal;
    g_firstSecond = static_cast<std::sig_atomic_t>(MonotonicSecond());
    return;
  }
  // `timeout` and a terminal may deliver one stop twice (to the process and to its group):
  // a repeat within the next seconds is the same request; a later one ends us at once.
  if (MonotonicSecond() - g_firstSecond < 2) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
#endif

}  // namespace

void CatchStopSignals() {
#if defined(_WIN32)
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes of the ffmpeg pipes resume.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

int StopSignal() {
  return static_cast<int>(g_stop);
}

int StopExitCode(int signal) {
  return 128 + signal;
}

}  // namespace zulhost
