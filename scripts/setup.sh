#!/usr/bin/env bash
# Installs everything the builds, the tests and the demo need on a fresh Debian 12 machine.
# Safe to run again: apt skips what is already there.
#
#   bash scripts/setup.sh          everything: both builds, every test, packaging
#   bash scripts/setup.sh --demo   only what scripts/demo.sh needs: the Linux build of the
#                                  plug-in and zulhost, GL and EGL on Mesa, ffmpeg, a font
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Debian's GLEW source package is compiled with mingw for the Windows build, so the
# machine needs a deb-src entry beside its deb entry.
enable_deb_src() {
  local f=/etc/apt/sources.list.d/debian.sources
  if [ -f "$f" ] && ! grep -q 'deb-src' "$f"; then
    $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
  elif [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee -a /etc/apt/sources.list >/dev/null
  fi
}

# The demo: compiler and build tools, GL and EGL (Mesa's llvmpipe), GLEW, the host's header-only
# libraries, ffmpeg for the video and the font it writes the material names in, and Python with
# flatbuffers, which embeds the segmentation models into the build. Debian's ffmpeg encodes every
# codec zulhost render writes (libx264, prores_ks, hap, png, ffv1, libvpx-vp9, aac, libopus);
# util-linux's setsid, which keeps a terminal's Ctrl-C away from zulhost's ffmpeg processes, is
# part of every Debian system.
demo_packages=(
  build-essential cmake ninja-build python3 python3-flatbuffers
  libegl-dev libegl-mesa0 libgl1-mesa-dri libgl-dev libglew-dev
  libstb-dev libcli11-dev
  ffmpeg fonts-dejavu-core
  python-matplotlib-data
)
# The rest: tests (GoogleTest, benchmarks, glslang, zink, fuzzing with clang, a portrait for the
# network reference), the Windows build (mingw-w64, GLEW's source package) and its tests under
# wine, packaging (pandoc, dpkg), and the person-matte comparison with MediaPipe's own runtime:
# Chromium, numpy and PIL for the masks, and the packages whose photographs of people it runs on
# (scikit-image's, matplotlib's and OpenCV's sample data).
packages=(
  "${demo_packages[@]}"
  pkg-config git
  mesa-vulkan-drivers
  libpng-dev libgtest-dev googletest libbenchmark-dev
  glslang-tools khronos-api python3 pandoc clang libclang-rt-14-dev python-matplotlib-data
  g++-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 xvfb xauth dpkg-dev
  chromium python3-numpy python3-pil python3-skimage opencv-doc
)

# npm fetches the person-segmentation models (Debian's nodejs and npm where the machine has none);
# every build embeds them.
fetch_models() {
  if ! command -v npm >/dev/null; then
    $SUDO apt-get install -y -q --no-install-recommends nodejs npm
  fi
  "$here/scripts/fetch-models.sh"
}

if [ "${1:-}" = "--demo" ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${demo_packages[@]}"
  fetch_models
  exit 0
fi

enable_deb_src
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"

# GLEW source for the Windows build and the models, pinned by hash, and playwright-core for the
# MediaPipe comparison, pinned by its lock file (build tree only, never committed; playwright-core
# drives Debian's chromium and downloads no browser).
"$here/scripts/fetch-glew.sh"
fetch_models
bash "$here/tests/alpha/mediapipe/install.sh"
