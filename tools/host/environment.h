// Problems of the machine zulhost runs on rather than of the plug-in it runs: no OpenGL context,
// no display to make one on, a tool that is not installed. Every command reports them the same
// way, in one sentence that says what to set up, and ends with kExitEnvironment, so that a
// script tells "this machine cannot run it" from "the plug-in failed" (exit code 1).
#pragma once

#include <string>

namespace zulhost {

constexpr int kExitEnvironment = 3;

enum class EnvironmentProblem { kNoGlContext, kNoDisplay, kMissingTool };

// GlContext::Create's error as a problem: kNoDisplay when no window or display could be had.
EnvironmentProblem ClassifyContextError(const std::string& error);

// "no display to make an OpenGL context on (cannot create the hidden window): ..."; `detail`
// is what the lower layer said (for kMissingTool, the tool's name).
std::string EnvironmentSentence(EnvironmentProblem problem, const std::string& detail);

// Prints "zulhost: " and the sentence to stderr; returns kExitEnvironment.
int FailEnvironment(EnvironmentProblem problem, const std::string& detail);

}  // namespace zulhost
