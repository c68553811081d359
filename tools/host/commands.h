// zulhost's subcommands. Each returns the process exit code: 0 on success, 1 on any failure
// (including a broken host contract in strict mode), 2 on a usage error.
#pragma once

#include <string>
#include <vector>

#include "tools/host/options.h"

namespace zulhost {

int RunInfo(const std::string& plugin);
int RunRender(const RenderOptions& options);
int RunBench(const BenchOptions& options);
int RunCompare(const CompareOptions& options);

// Parses argv (program name first) and runs the subcommand.
int RunCommandLine(int argc, char** argv);

}  // namespace zulhost
