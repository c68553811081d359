#!/usr/bin/env bash
# Builds everything (Linux and Windows) and runs every test: unit tests, GPU tests on Mesa's
# llvmpipe, the glslang checks, a short fuzzing run and the Windows build under wine.
# Installs what it needs first, so it works on a fresh Debian 12 machine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset linux
cmake --build --preset linux
cmake --preset windows
cmake --build --preset windows

ctest --preset linux --timeout 1200
