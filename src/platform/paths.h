// File-system seams of the diagnostics: the user's documents folder, narrow-to-wide path
// conversion on Windows, and the two file operations the performance log needs.
//
// Paths are narrow strings throughout. On Windows they are widened before every file access
// (UTF-8 when the bytes are valid UTF-8, else the process's ANSI code page), so that folders
// with non-ASCII names work whichever way the path was obtained. On Linux they are bytes.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// Reads one environment variable; returns null when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// The process environment (getenv).
const char* ProcessEnv(const char* name);

// The user's documents folder, without a trailing separator; empty when it cannot be found.
// Windows: the shell's "My Documents" folder (SHGetFolderPathW, looked up at run time so that
// the library imports nothing from shell32), as UTF-8. Linux: the XDG documents directory.
// Not cached: callers keep the result.
std::string DocumentsFolder();

// The XDG documents directory: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR entry of
// user-dirs.dirs (in $XDG_CONFIG_HOME, else $HOME/.config), else $HOME/Documents; empty
// without HOME. Compiled on every platform so that tests reach it.
std::string XdgDocumentsFolder(const EnvLookup& env);

// The value of XDG_DOCUMENTS_DIR in the text of a user-dirs.dirs file, with a leading "$HOME"
// replaced by home; empty when the file has no such entry or it is not usable.
std::string ParseUserDirsDocuments(const std::string& fileText, const std::string& home);

#if defined(_WIN32)
// Narrow to wide: UTF-8 when the bytes are valid UTF-8, otherwise the ANSI code page.
std::wstring WidenPath(const std::string& path);
// Wide to UTF-8.
std::string NarrowUtf8(const std::wstring& path);
#endif

// True when a file or folder of that name exists.
bool PathExists(const std::string& path);

// Opens the file for appending in binary mode; null when it cannot be opened. Never creates
// folders.
std::FILE* OpenAppend(const std::string& path);

}  // namespace platform
