// What every zulhost command says when the machine, not the plug-in or the command line, is
// what fails: no OpenGL context, no display, no ffmpeg. Each gets a sentence of its own that
// says what to install or set, and the exit code kExitEnvironment, so that a script tells
// "this machine cannot run it" from "the plug-in failed".
#pragma once

#include <string>

namespace zulhost {

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;       // the plug-in or the work failed
constexpr int kExitUsage = 2;        // the command line is wrong
constexpr int kExitEnvironment = 3;  // the machine lacks what zulhost needs

// Prints "zulhost: <sentence>" on stderr and returns kExitEnvironment.
int EnvironmentFailure(const std::string& sentence);

// The sentence for a GL context that could not be made; `detail` is the platform's reason.
std::string NoGlContextSentence(const std::string& detail);

// The sentence for a program (ffmpeg, ffprobe) that is needed and not on the PATH.
std::string MissingProgramSentence(const std::string& program, const std::string& forWhat);

// True when `program` can be started by name: an executable file of that name in a folder of
// PATH. Windows looks further (the current folder, PATHEXT), so there it is always true and a
// missing program shows when it fails to start.
bool ProgramOnPath(const std::string& program);

}  // namespace zulhost
