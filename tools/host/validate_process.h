// A validation group runs in a process of its own, so that a plug-in that crashes, aborts or
// hangs takes only that process with it. This runs such a process (zulhost itself again, in
// its hidden group mode) and watches the journal it writes: a process that writes nothing for
// longer than the time-out is taken to hang in the call it began last, and is killed.
#pragma once

#include <string>
#include <vector>

#include "tools/host/validate_journal.h"

namespace zulhost {

struct ChildRun {
  enum class End { kExited, kCrashed, kHung, kNotStarted };
  End end = End::kNotStarted;
  int exitCode = 0;
  std::string how;   // a crash: "signal 11 (SIGSEGV)", "exception 0xc0000005 (access violation)"
  std::string name;  // the crash in a word or two: "SIGSEGV", "access violation", "abort"
  std::vector<JournalLine> lines;
  double seconds = 0.0;
};

// Runs `args` (the program first) with its standard output and error in `logPath`, reading
// `journalPath` as it grows. Killed after `silenceSeconds` without a new journal line.
ChildRun RunChild(const std::vector<std::string>& args, const std::string& journalPath,
                  const std::string& logPath, double silenceSeconds);

// In a group's process, before the plug-in is loaded: a crash ends the process at once with
// its exception code as exit code (Windows; no debugger, error dialog or abort message box
// waits for an answer), so that the validator sees it as a crash rather than a hang.
void EndProcessOnCrash();

// The running program's own path, to start it again.
std::string SelfExecutable();

// A new empty folder for one validation's files; empty on failure.
std::string MakeTempFolder();
// Removes the files named and then the folder (the folder must hold nothing else).
void RemoveTempFiles(const std::string& folder, const std::vector<std::string>& files);

}  // namespace zulhost
