#!/usr/bin/env bash
# Rebuilds samples/sample.vmarc from the files in samples/src with
# plovik-cli.  The files get fixed dates (in UTC), so the archive comes out
# the same on every machine.  BUILD_DIR picks the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target plovik-cli
cli="$PWD/$build/src/cli/plovik-cli"

export TZ=UTC
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp samples/src/hello.exec samples/src/table.bin samples/src/readme.txt "$work/"
touch -d '2024-05-01 09:30:00' "$work/hello.exec"
touch -d '2024-05-01 09:31:00' "$work/table.bin"
touch -d '2024-05-02 17:45:12' "$work/readme.txt"

"$cli" create "$work/sample.vmarc" "$work/hello.exec" "$work/table.bin"
"$cli" add "$work/sample.vmarc" "$work/readme.txt" --method ASIS
mv "$work/sample.vmarc" samples/sample.vmarc
"$cli" list samples/sample.vmarc
