// A watch over plug-in calls for commands that run in one process (render): a plugMain call
// that has not returned after the time-out ends the process with a message naming the call and
// the plug-in, instead of hanging for ever. A thread of its own looks at the call under way;
// PluginLibrary::Call tells it when each call begins and ends, which costs two atomic stores
// while the watch runs and one load when it does not. (validate watches its group processes
// from outside instead, and reports a hang as a finding.)
#pragma once

#include <cstdint>
#include <string>

namespace zulhost {

// Starts watching: from now on a call running longer than `seconds` ends the process with
// exit code 1. Once per process.
void StartCallWatch(double seconds);

// Around each plugMain call. `plugin` is the library's path; it must live while the call runs.
void CallBegins(uint32_t code, const std::string* plugin);
void CallEnds();

// The message for a call that did not return: "PROCESS_OPENGL of x.so did not return within
// 20 s (--call-timeout); the plug-in hangs".
std::string HungCallMessage(uint32_t code, const std::string& plugin, double seconds);

}  // namespace zulhost
