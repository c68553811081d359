// Stopping a render from outside: SIGINT (Ctrl-C, timeout -s INT) and SIGTERM (and on Windows
// the console's Ctrl-C and close events) only raise a flag, which the render loop reads after
// each frame, so that it finishes the file it writes. A second signal ends the process at once.
#pragma once

namespace zulhost {

// Installs the handlers (once per process).
void CatchStopSignals();
// The signal that asked to stop (SIGINT 2, SIGTERM 15), or 0.
int StopSignal();
// The exit code for that signal: 128 + its number.
int StopExitCode(int signal);

}  // namespace zulhost
