// What every zulhost command says when the machine, not the plug-in or the command line, is
// what fails: no OpenGL context, no display to make one on, a tool that is not installed. Each
// gets a sentence of its own that says what to install or set, and the exit code
// kExitEnvironment, so that a script tells "this machine cannot run it" from "the plug-in
// failed".
#pragma once

#include <string>

namespace zulhost {

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;       // the plug-in or the work failed
constexpr int kExitUsage = 2;        // the command line is wrong
constexpr int kExitEnvironment = 3;  // the machine lacks what zulhost needs

enum class EnvironmentProblem { kNoGlContext, kNoDisplay, kMissingTool };

// GlContext::Create's error as a problem: kNoDisplay when no window or display could be had.
EnvironmentProblem ClassifyContextError(const std::string& error);

// "no display to make an OpenGL context on (cannot create the hidden window): ..."; `detail`
// is what the lower layer said (for kMissingTool, the tool's name).
std::string EnvironmentSentence(EnvironmentProblem problem, const std::string& detail);

// Prints "zulhost: " and the sentence to stderr; returns kExitEnvironment.
int FailEnvironment(EnvironmentProblem problem, const std::string& detail);

// Prints "zulhost: <sentence>" on stderr and returns kExitEnvironment.
int EnvironmentFailure(const std::string& sentence);

// The sentence for a GL context that could not be made; `detail` is the platform's reason.
inline std::string NoGlContextSentence(const std::string& detail) {
  return EnvironmentSentence(ClassifyContextError(detail), detail);
}

// The sentence for a program (ffmpeg, ffprobe) that is needed and not on the PATH.
std::string MissingProgramSentence(const std::string& program, const std::string& forWhat);

// True when `program` can be started by name: an executable file of that name in a folder of
// PATH. Windows looks further (the current folder, PATHEXT), so there it is always true and a
// missing program shows when it fails to start.
bool ProgramOnPath(const std::string& program);

}  // namespace zulhost
