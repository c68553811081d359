/*
 * Wraps file, pipe, folder and argument access behind one UTF-8 interface with two
 * implementations, chosen at compile time. The Windows branch converts text to UTF-16 and calls
 * the wide functions; the other passes the bytes on unchanged. The functions after the branches
 * are shared and reach the platform through OpenFile and MakeFolder.
 */
#include "tools/host/files.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace zulhost {

#if defined(_WIN32)
std::wstring Widen(const std::string& s) {
  // Length -1 makes the count include the terminator: "abc" gives n = 4, and the final resize
  // drops it to 3.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

std::string Narrow(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

namespace {
int MakeFolder(const std::string& path) {
  return _wmkdir(Widen(path).c_str());
}
}  // namespace

// The b stops the C runtime from translating line ends, which would corrupt raw audio or pixels. A
// stream from here must go to ClosePipe, not fclose.
FILE* OpenPipe(const std::string& command, bool write) {
  return _wpopen(Widen(command).c_str(), write ? L"wb" : L"rb");
}

int ClosePipe(FILE* pipe) {
  return _pclose(pipe);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  // If the split fails, the narrow arguments are used as they came.
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(Narrow(wide[i]));
  // CommandLineToArgvW returns one block for the array and its strings, so one LocalFree releases
  // both, after the copies are made.
  LocalFree(wide);
  return args;
}

#else

FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

namespace {
int MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0777);
}
}  // namespace

// POSIX popen defines just "r" and "w"; its streams need no binary flag.
FILE* OpenPipe(const std::string& command, bool write) {
  return popen(command.c_str(), write ? "w" : "r");
}

int ClosePipe(FILE* pipe) {
  return pclose(pipe);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

#endif

// For "out/frames/a.png" this makes "out", then "out/frames"; the last part is taken as a file
// name and not created. The search starts at index 1, so a leading separator is never treated as a
// folder.
bool MakeParentFolders(const std::string& path, std::string* error) {
  const size_t last = path.find_last_of("/\\");
  if (last == std::string::npos || last == 0) return true;
  // Each prefix ending before a separator, shortest first ("out", "out/frames").
  for (size_t at = path.find_first_of("/\\", 1); at != std::string::npos && at <= last;
       at = path.find_first_of("/\\", at + 1)) {
    const std::string folder = path.substr(0, at);
    // A drive such as "C:" and the dot folders are not things to create.
    if (folder.empty() || folder.back() == ':' || folder == "." || folder == "..") continue;
    // EEXIST counts as success, so repeated calls with the same path work.
    if (MakeFolder(folder) != 0 && errno != EEXIST) {
      *error = "cannot make the folder " + folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool FileExists(const std::string& path) {
  // Existence is tested by opening for reading, so a file that may not be read counts as missing.
  if (FILE* f = OpenFile(path, "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

}  // namespace zulhost
