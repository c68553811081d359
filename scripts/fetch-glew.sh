#!/usr/bin/env bash
# Fetches Debian's GLEW source into build/third_party/glew (idempotent).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dest="$here/build/third_party"
if [ -f "$dest/glew/src/glew.c" ]; then exit 0; fi
mkdir -p "$dest"
cd "$dest"
rm -rf glew-src && mkdir glew-src && cd glew-src
apt-get source --download-only glew >/dev/null
tarball=$(ls glew_*.orig.tar.* | head -n 1)
mkdir -p "$dest/glew"
tar -xf "$tarball" -C "$dest/glew" --strip-components=1
cd "$dest" && rm -rf glew-src
test -f "$dest/glew/src/glew.c"
