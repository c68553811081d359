// File and pipe access with UTF-8 names on both platforms (Windows' narrow C functions would
// read names in the ANSI code page instead).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zulhost {

FILE* OpenFile(const std::string& path, const char* mode);
bool FileExists(const std::string& path);
// Makes the folders a file's path names before its last separator, as far as they are missing;
// false with the reason (the system's text for errno) when one cannot be made.
bool MakeParentFolders(const std::string& path, std::string* error);

// Runs a shell command with its standard output (write = false) or input (write = true) as a
// binary stream. ClosePipe returns the command's exit status (0 on success).
FILE* OpenPipe(const std::string& command, bool write);
int ClosePipe(FILE* pipe);

// The process's arguments as UTF-8 (on Windows from the wide command line; elsewhere argv).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

#if defined(_WIN32)
// UTF-8 to the wide text Windows' W functions take, and back; empty for text that cannot be
// converted.
std::wstring Widen(const std::string& s);
std::string Narrow(const wchar_t* w);
#endif

}  // namespace zulhost
