/*
 * Times calls from a second thread and ends the process when one overruns its limit. The calling
 * thread publishes the call under way in atomics through CallBegins and CallEnds, and Watch polls
 * them without taking a lock. Until StartCallWatch has set the flag, both hooks return after one
 * load.
 */
#include "tools/host/call_watch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tools/host/plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace zulhost {
namespace {

std::atomic<bool> watching{false};
std::atomic<int64_t> callStartNs{0};  // 0: no call under way
std::atomic<uint32_t> callCode{0};
std::atomic<const std::string*> callPlugin{nullptr};
// Not atomic: StartCallWatch writes it before the thread is created, and creating the thread makes
// the value visible to Watch.
double timeoutSeconds = 20.0;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMs(int ms) {
#if defined(_WIN32)
  Sleep(static_cast<DWORD>(ms));
#else
  usleep(static_cast<useconds_t>(ms) * 1000);
#endif
}

// Runs for the rest of the process.
void Watch() {
  const int64_t limit = static_cast<int64_t>(timeoutSeconds * 1e9);
  for (;;) {
    // The poll interval bounds how late a hang is noticed: about 10 ms for a limit of 0.5 s, about
    // 100 ms for one of 20 s.
    SleepMs(timeoutSeconds < 1.0 ? 10 : 100);
    const int64_t start = callStartNs.load();
    if (start == 0 || NowNs() - start < limit) continue;
    const std::string* plugin = callPlugin.load();
    const std::string message =
        HungCallMessage(callCode.load(), plugin ? *plugin : "the plug-in", timeoutSeconds);
    std::fprintf(stderr, "\nzulhost: %s\n", message.c_str());
    // std::_Exit skips the usual stdio clean-up, so the message is flushed by hand.
    std::fflush(stderr);
    // The GL thread is inside the plug-in: nothing can be released in order any more. Open
    // pipes close with the process, so an ffmpeg writing the video finishes its file.
    std::_Exit(1);
  }
}

#if defined(_WIN32)
DWORD WINAPI WatchThread(LPVOID) {
  Watch();
  return 0;
}
#else
void* WatchThread(void*) {
  Watch();
  return nullptr;
}
#endif

}  // namespace

std::string HungCallMessage(uint32_t code, const std::string& plugin, double seconds) {
  char limit[32];
  std::snprintf(limit, sizeof limit, "%g", seconds);
  return CodeName(code) + " of " + plugin + " did not return within " + limit +
         " s (--call-timeout); the plug-in hangs";
}

void StartCallWatch(double seconds) {
  // A second call returns here and leaves timeoutSeconds alone, since the running thread may be
  // reading it. If no thread can be made, the flag is cleared again, so a later call may retry.
  if (watching.exchange(true)) return;
  timeoutSeconds = seconds;
#if defined(_WIN32)
  HANDLE thread = CreateThread(nullptr, 0, &WatchThread, nullptr, 0, nullptr);
  if (thread == nullptr) {
    watching = false;
    return;
  }
  CloseHandle(thread);
#else
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &WatchThread, nullptr) != 0) {
    watching = false;
    return;
  }
  pthread_detach(thread);
#endif
}

void CallBegins(uint32_t code, const std::string* plugin) {
  if (!watching.load(std::memory_order_relaxed)) return;
  callCode.store(code);
  callPlugin.store(plugin);
  // Stored last: once Watch sees a non-zero start, the code and plug-in of that call are already
  // in place.
  callStartNs.store(NowNs());
}

void CallEnds() {
  if (!watching.load(std::memory_order_relaxed)) return;
  callStartNs.store(0);
}

}  // namespace zulhost
