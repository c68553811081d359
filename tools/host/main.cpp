// zulhost: a headless FFGL 2 host (see `zulhost help`).
#include "tools/host/commands.h"

int main(int argc, char** argv) {
  return zulhost::RunCommandLine(argc, argv);
}
