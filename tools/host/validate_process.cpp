/*
 * Starts a child process with its output sent to a log, follows its journal, and sorts its end
 * into exited, crashed, hung or not started. RunChild works in a loop: each pass asks whether the
 * child has ended, reads new journal lines and compares the silence since the last one with the
 * limit. On Windows a crash is told by the exit code, which the handlers from EndProcessOnCrash
 * set inside the child; elsewhere it is told by the signal that ended the child. The remaining
 * functions give the program's own path and make and remove a temporary folder.
 */
#include "tools/host/validate_process.h"

#include <chrono>
#include <cstdio>
#include <thread>

#if defined(_WIN32)
#include <windows.h>

#include <csignal>
#else
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tools/host/files.h"

namespace zulhost {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

#if defined(_WIN32)
// One argument quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  // Backslashes are held back until the next character is known, because they are special only in
  // front of a quote.
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Doubles the held backslashes and adds one for the quote itself: one backslash before a
      // quote becomes three.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // The closing quote follows, so a trailing run is doubled too; otherwise a folder path ending in
  // a backslash would escape that quote and swallow the next argument.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}
std::string ExceptionName(DWORD code) {
  switch (code) {
    case 3:
      return "abort";
    case 0xC0000005:
      return "access violation";
    case 0xC00000FD:
      return "stack overflow";
    case 0xC0000094:
      return "integer division by zero";
    case 0xC000001D:
      return "illegal instruction";
    case 0xC0000409:
      return "fast fail";
    case 0xC0000374:
      return "heap corruption";
    default: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "exception 0x%08lx", static_cast<unsigned long>(code));
      return buf;
    }
  }
}
// The long form of ExceptionName, with the number kept in front. Code 3 has no case here because
// RunChild words that one itself; any other new code belongs in both switches.
std::string ExceptionText(DWORD code) {
  const char* what = "";
  switch (code) {
    case 0xC0000005:
      what = " (access violation)";
      break;
    case 0xC00000FD:
      what = " (stack overflow)";
      break;
    case 0xC0000094:
      what = " (integer division by zero)";
      break;
    case 0xC000001D:
      what = " (illegal instruction)";
      break;
    case 0xC0000409:
      what = " (fast fail / buffer overrun)";
      break;
    case 0xC0000374:
      what = " (heap corruption)";
      break;
    default:
      break;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "exception 0x%08lx%s", static_cast<unsigned long>(code), what);
  return buf;
}
#else
std::string SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGKILL:
      return "SIGKILL";
    default:
      return "signal " + std::to_string(sig);
  }
}
// The long form of SignalName; a signal added to one switch belongs in the other as well.
std::string SignalText(int sig) {
  const char* name = "";
  switch (sig) {
    case SIGSEGV:
      name = " (SIGSEGV)";
      break;
    case SIGABRT:
      name = " (SIGABRT, an abort)";
      break;
    case SIGBUS:
      name = " (SIGBUS)";
      break;
    case SIGFPE:
      name = " (SIGFPE)";
      break;
    case SIGILL:
      name = " (SIGILL)";
      break;
    case SIGKILL:
      name = " (SIGKILL)";
      break;
    default:
      break;
  }
  return "signal " + std::to_string(sig) + name;
}
#endif

}  // namespace

// Blocks until the child has ended or been killed. `args` must hold at least the program, and as a
// path, since execv does not search PATH.
ChildRun RunChild(const std::vector<std::string>& args, const std::string& journalPath,
                  const std::string& logPath, double silenceSeconds) {
  ChildRun run;
  const Clock::time_point start = Clock::now();
  Clock::time_point lastLine = start;
  size_t offset = 0;
  // Only complete lines restart the silence clock; a half-written one does not count until its
  // newline arrives. The offset lives across polls, so no line is added twice.
  auto poll = [&] {
    const size_t before = run.lines.size();
    ReadJournal(journalPath, &offset, &run.lines);
    if (run.lines.size() != before) lastLine = Clock::now();
  };
#if defined(_WIN32)
  // The child can write to the log only if the handle is inheritable and CreateProcessW is told to
  // pass handles on; both are set to TRUE.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE log = CreateFileW(Widen(logPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::wstring command;
  for (const std::string& a : args) command += (command.empty() ? L"" : L" ") + Quoted(Widen(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = log;
  si.hStdError = log;
  PROCESS_INFORMATION pi{};
  // No error dialog waits for an answer when the plug-in crashes.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant one.
  const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
  if (!started) {
    run.how = "could not start " + args[0];
    return run;
  }
  CloseHandle(pi.hThread);
  for (;;) {
    // The wait of 50 ms is also the pause between polls. Polling before the silence check lets
    // lines that came during the wait count.
    const DWORD waited = WaitForSingleObject(pi.hProcess, 50);
    poll();
    if (waited == WAIT_OBJECT_0) break;
    // Limits silence, not the whole run: with a limit of 30 s and a last line at 25 s, the child
    // is ended soon after 55 s.
    if (Since(lastLine) > silenceSeconds) {
      TerminateProcess(pi.hProcess, 1);
      // TerminateProcess only starts the ending, so the wait makes sure the child is gone before
      // its exit code and last lines are read.
      WaitForSingleObject(pi.hProcess, INFINITE);
      run.end = ChildRun::End::kHung;
      break;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  // A hung child was ended with code 1 by the loop above, which would otherwise be taken for its
  // own exit.
  if (run.end != ChildRun::End::kHung) {
    run.exitCode = static_cast<int>(code);
    if (code >= 0xC0000000u || code == 3) {  // an NTSTATUS exception, or abort()
      run.end = ChildRun::End::kCrashed;
      run.how = code == 3 ? "abort (exit code 3)" : ExceptionText(code);
      run.name = ExceptionName(code);
    } else {
      run.end = ChildRun::End::kExited;
    }
  }
#else
  std::vector<char*> argv;
  // The pointers borrow from `args`, which outlives the call. The list is built before the fork,
  // so the child does not have to allocate memory.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    run.how = "fork failed";
    return run;
  }
  if (pid == 0) {
    // If the log cannot be opened, the child goes on with the parent's output. Both descriptors
    // share one file position, so output and errors follow each other and do not overwrite.
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffers copied from the
    // parent; the parent sees an ordinary exit with code 127, not kNotStarted.
    _exit(127);
  }
  int status = 0;
  for (;;) {
    // WNOHANG makes this return 0 while the child still runs, so the loop can keep reading the
    // journal.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    poll();
    if (done == pid) break;
    if (Since(lastLine) > silenceSeconds) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay behind as a zombie.
      waitpid(pid, &status, 0);
      run.end = ChildRun::End::kHung;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The SIGKILL sent above must not be reported as a crash of the plug-in.
  if (run.end != ChildRun::End::kHung) {
    if (WIFSIGNALED(status)) {
      run.end = ChildRun::End::kCrashed;
      run.how = SignalText(WTERMSIG(status));
      run.name = SignalName(WTERMSIG(status));
    } else {
      run.end = ChildRun::End::kExited;
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
  }
#endif
  // Picks up lines written between the loop's last poll and a kill.
  poll();
  run.seconds = Since(start);
  return run;
}

#if defined(_WIN32)
namespace {
// The exception code becomes the exit code, which RunChild recognises from 0xC0000000 up. The
// return value is there for the signature; the process has ended by then.
LONG WINAPI EndOnException(EXCEPTION_POINTERS* info) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(info->ExceptionRecord->ExceptionCode));
  return EXCEPTION_EXECUTE_HANDLER;
}
// The 3 has to match the one RunChild and ExceptionName test for.
void EndOnAbort(int) {
  TerminateProcess(GetCurrentProcess(), 3);
}
}  // namespace
#endif

void EndProcessOnCrash() {
#if defined(_WIN32)
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(&EndOnException);
  std::signal(SIGABRT, &EndOnAbort);
#endif
}

std::string SelfExecutable() {
#if defined(_WIN32)
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  path.resize(n);
  return Narrow(path.c_str());
#else
  char path[4096];
  // readlink adds no terminator, so one byte is kept free for it.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = '\0';
  return path;
#endif
}

std::string MakeTempFolder() {
#if defined(_WIN32)
  wchar_t base[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, base) == 0) return std::string();
  for (int i = 0; i < 100; ++i) {
    const std::wstring folder = std::wstring(base) + L"zulhost-validate-" +
                                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
    // Creating fails if the folder exists, so success means that this call made it; up to 100
    // numbers are tried.
    if (CreateDirectoryW(folder.c_str(), nullptr)) return Narrow(folder.c_str());
  }
  return std::string();
#else
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/zulhost-validate-XXXXXX";
  // An unset or empty TMPDIR has given /tmp above. mkdtemp replaces the X's in place, so the
  // pattern afterwards holds the real name.
  if (mkdtemp(&pattern[0]) == nullptr) return std::string();
  return pattern;
#endif
}

// Results are ignored: a missing file does not stop the rest, and a folder that still holds
// something else stays.
void RemoveTempFiles(const std::string& folder, const std::vector<std::string>& files) {
#if defined(_WIN32)
  for (const std::string& f : files) DeleteFileW(Widen(f).c_str());
  RemoveDirectoryW(Widen(folder).c_str());
#else
  for (const std::string& f : files) unlink(f.c_str());
  rmdir(folder.c_str());
#endif
}

}  // namespace zulhost
