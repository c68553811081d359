#include "tools/host/files.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>
#endif

namespace zulhost {

#if defined(_WIN32)
namespace {

std::wstring Widen(const std::string& s) {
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

}  // namespace

FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

FILE* OpenPipe(const std::string& command, bool write) {
  return _wpopen(Widen(command).c_str(), write ? L"wb" : L"rb");
}

int ClosePipe(FILE* pipe) {
  return _pclose(pipe);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

#else

FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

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

bool FileExists(const std::string& path) {
  if (FILE* f = OpenFile(path, "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

}  // namespace zulhost
