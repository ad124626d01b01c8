#!/usr/bin/env bash
# Builds Plovik and shows it at work on the shipped sample archive: lists it
# and extracts it into a temporary folder with plovik-cli.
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
