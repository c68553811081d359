#!/usr/bin/env bash
# Builds everything (Linux and Windows), packages the release archives and runs every test: unit
# tests, GPU tests on Mesa's llvmpipe (each in a process of its own, then all in one) and on
# Mesa's zink, which queues work as hardware drivers do (the suite in one process, and the demo
# compared with llvmpipe's; ctest label "zink"), the demo rendered again (no flashing, and the
# pictures the docs carry are what the plug-in draws now; label "demo"), the glslang checks, a
# short fuzzing run, the Windows build under wine, the release archives, and the unit tests and
# a short GPU run built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Installs what it needs first, so it works on a fresh Debian 12 machine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset linux
cmake --build --preset linux
cmake --preset windows
cmake --build --preset windows
# The release archives, built again from clean in build/release (the tests compare its DLL with
# build/windows's for reproducible bytes).
ZUL_SKIP_SETUP=1 bash scripts/package.sh

ctest --preset linux --timeout 1200

# The same code under AddressSanitizer and UndefinedBehaviorSanitizer: the unit tests and a
# short GPU run (tests/sanitizers.cmake; the fuzz target above is sanitized as well).
cmake --preset asan
cmake --build --preset asan
ctest --preset asan --timeout 1200
