#!/usr/bin/env bash
# Builds Plovik and shows it at work on the shipped sample archive: lists it
# and extracts it into a temporary folder with plovik-cli, then opens the
# main window on it (when there is a display).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"${JOBS:-2}" --target plovik-cli

cli=build/src/cli/plovik-cli
out="$(mktemp -d)"
"$cli" list samples/sample.vmarc
"$cli" extract samples/sample.vmarc -C "$out"
echo "Extracted into $out"

# The window on the sample archive, when there is a display to show it on.
cmake -S . -B build -DPLOVIK_GUI=ON >/dev/null
cmake --build build -j"${JOBS:-2}" --target plovik
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/plovik samples/sample.vmarc
fi
echo "No display here: the window was built but not opened" \
     "(on a desktop: build/src/plovik samples/sample.vmarc)"
