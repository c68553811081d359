// zulhost's subcommands. Each returns the process exit code: 0 on success, 1 on any failure
// (including a broken host contract in strict mode), 2 on a usage error, 3 when the machine
// lacks what the command needs (environment.h).
#pragma once

#include <string>
#include <vector>

#include "tools/host/options.h"

namespace zulhost {

int RunInfo(const std::string& plugin);
// The info of each plug-in of a chain in turn; with `json`, as JSON (an array for several).
int RunInfo(const std::vector<std::string>& plugins, bool json);
int RunRender(const RenderOptions& options);
int RunBench(const BenchOptions& options);
int RunCompare(const CompareOptions& options);

// Parses argv (program name first) and runs the subcommand.
int RunCommandLine(int argc, char** argv);

}  // namespace zulhost
