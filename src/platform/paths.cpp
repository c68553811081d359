/*
 * Finds the user's documents folder and checks for or opens files named by narrow paths. Outside
 * Windows, DocumentsFolder hands the process environment to XdgDocumentsFolder, which tries a
 * variable, then a config file read through ParseUserDirsDocuments, then a default under HOME. On
 * Windows it asks the shell and converts the answer to UTF-8, the encoding WidenPath tries first
 * when PathExists or OpenAppend is given that path. Failures come back as an empty string, false
 * or null, with no reason attached.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <sys/stat.h>
#endif

namespace platform {
namespace {

// Drops trailing separators, keeping a lone root.
std::string TrimTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// An empty lookup function, an unset variable and an empty value all give an empty string, so
// callers need only one test.
std::string EnvString(const EnvLookup& env, const char* name) {
  const char* value = env ? env(name) : nullptr;
  return value ? std::string(value) : std::string();
}

#if defined(_WIN32)

// SHGetFolderPathW's signature; CSIDL_PERSONAL is the user's documents folder.
using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
constexpr int kCsidlPersonal = 5;

// Converts in two passes, the first to measure and the second to fill. The byte count is passed
// explicitly, so the length excludes a terminator, which the wstring supplies itself. An empty
// result means the conversion failed.
std::wstring Convert(UINT codePage, DWORD flags, const std::string& path) {
  const int length = MultiByteToWideChar(codePage, flags, path.data(),
                                         static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, path.data(), static_cast<int>(path.size()), &wide[0],
                      length);
  return wide;
}

#endif

}  // namespace

const char* ProcessEnv(const char* name) { return std::getenv(name); }

std::string ParseUserDirsDocuments(const std::string& fileText, const std::string& home) {
  static const std::string kKey = "XDG_DOCUMENTS_DIR=";
  std::istringstream lines(fileText);
  std::string line;
  std::string found;
  bool haveEntry = false;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // The key includes the equals sign, so a longer name that starts the same way does not match.
    // A line shorter than the key simply compares unequal.
    if (line.compare(start, kKey.size(), kKey) != 0) continue;
    // The value is shell-quoted: "$HOME/Documents" or "/absolute/path". The last entry wins,
    // as it would when the file is sourced by a shell.
    std::string value = line.substr(start + kKey.size());
    // The carriage return of a CRLF file has to go before the quote test, or the closing quote
    // would not be the last character.
    const size_t end = value.find_last_not_of(" \t\r");
    value = end == std::string::npos ? std::string() : value.substr(0, end + 1);
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
      // A backslash is dropped and the character after it is kept as it stands, so a\"b becomes
      // a"b. A backslash at the very end stays.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped += value[i];
    }
    // A later entry replaces an earlier one even when it turns out to be unusable, so the result
    // can be empty although a good entry came first.
    found = std::move(unescaped);
    haveEntry = true;
  }
  if (!haveEntry) return std::string();
  static const std::string kHome = "$HOME";
  if (found.compare(0, kHome.size(), kHome) == 0 &&
      (found.size() == kHome.size() || found[kHome.size()] == '/')) {
    // Without a home, "$HOME/Documents" would shrink to "/Documents", a folder at the root.
    if (home.empty()) return std::string();
    return TrimTrailingSeparators(home + found.substr(kHome.size()));
  }
  // Only absolute paths are allowed besides $HOME-relative ones.
  if (found.empty() || found[0] != '/') return std::string();
  return TrimTrailingSeparators(found);
}

std::string XdgDocumentsFolder(const EnvLookup& env) {
  const std::string fromEnv = EnvString(env, "XDG_DOCUMENTS_DIR");
  if (!fromEnv.empty() && fromEnv[0] == '/') return TrimTrailingSeparators(fromEnv);

  const std::string home = TrimTrailingSeparators(EnvString(env, "HOME"));
  std::string configHome = EnvString(env, "XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored just like an unset one. With no home either, the file
  // step is skipped.
  if (configHome.empty() || configHome[0] != '/') {
    configHome = home.empty() ? std::string() : home + "/.config";
  }
  if (!configHome.empty()) {
    std::ifstream file(TrimTrailingSeparators(configHome) + "/user-dirs.dirs");
    if (file) {
      std::ostringstream text;
      text << file.rdbuf();
      std::string fromFile = ParseUserDirsDocuments(text.str(), home);
      // A file without a usable entry falls through to the default, as a file that cannot be
      // opened does.
      if (!fromFile.empty()) return fromFile;
    }
  }
  return home.empty() ? std::string() : home + "/Documents";
}

#if defined(_WIN32)

std::wstring WidenPath(const std::string& path) {
  if (path.empty()) return std::wstring();
  // The strict flag makes malformed UTF-8 fail instead of being replaced, and that failure is what
  // triggers the ANSI attempt. A byte 0xE9 followed by a plain letter, for instance, is not valid
  // UTF-8 and takes the second route.
  std::wstring wide = Convert(CP_UTF8, MB_ERR_INVALID_CHARS, path);
  if (wide.empty()) wide = Convert(CP_ACP, 0, path);
  return wide;
}

std::string NarrowUtf8(const std::wstring& path) {
  if (path.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), &narrow[0], length,
                      nullptr, nullptr);
  return narrow;
}

std::string DocumentsFolder() {
  // Looked up at run time: a static import of shell32 would pull it (and its dependencies)
  // into every host process that loads the plug-in, only for a diagnostic.
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return std::string();
  auto getFolderPath = reinterpret_cast<GetFolderPathW>(
      reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
  std::string result;
  if (getFolderPath) {
    wchar_t buffer[MAX_PATH] = {};
    if (SUCCEEDED(getFolderPath(nullptr, kCsidlPersonal, nullptr, 0, buffer)) && buffer[0]) {
      result = NarrowUtf8(buffer);
    }
  }
  // Left loaded: the lookup runs once per process.
  return result;
}

bool PathExists(const std::string& path) {
  const std::wstring wide = WidenPath(path);
  // Covers both an empty path and one that neither code page could convert.
  if (wide.empty()) return false;
  struct _stat64 status;
  return _wstat64(wide.c_str(), &status) == 0;
}

std::FILE* OpenAppend(const std::string& path) {
  const std::wstring wide = WidenPath(path);
  if (wide.empty()) return nullptr;
  return _wfopen(wide.c_str(), L"ab");
}

#else

std::string DocumentsFolder() { return XdgDocumentsFolder(ProcessEnv); }

bool PathExists(const std::string& path) {
  struct stat status;
  // Any stat failure counts as absent, including a parent folder that may not be searched.
  return !path.empty() && stat(path.c_str(), &status) == 0;
}

std::FILE* OpenAppend(const std::string& path) {
  if (path.empty()) return nullptr;
  return std::fopen(path.c_str(), "ab");
}

#endif

}  // namespace platform
