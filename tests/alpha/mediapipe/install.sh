#!/usr/bin/env bash
# Installs the reference runner's one npm dependency (playwright-core, pinned by package-lock.json)
# into DEST/node_modules with `npm ci`, outside the source tree. Idempotent: nothing is done when
# DEST already holds the locked version. playwright-core downloads no browser: the runner drives
# Debian's chromium.
#
#   bash tests/alpha/mediapipe/install.sh [DEST]    DEST defaults to build/third_party/playwright
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
dest="${1:-$root/build/third_party/playwright}"

if [ -f "$dest/package-lock.json" ] && cmp -s "$here/package-lock.json" "$dest/package-lock.json" \
  && [ -f "$dest/node_modules/playwright-core/package.json" ]; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "mediapipe reference: npm is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
mkdir -p "$dest"
cp "$here/package.json" "$here/package-lock.json" "$dest/"
(cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
