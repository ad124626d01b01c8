#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window on a real archive with a filter
# typed, a REXX program selected (the preview pane shows it) and the File
# menu open, on a virtual display with settings of its own (the user's are
# not used).  The archive is rxirc.vmarc of the shared test data when it is
# there, else the shipped sample.
#
#   bash scripts/screenshot.sh [OUTPUT.png [ARCHIVE FILTER ROW]]
#                                                (BUILD: build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshot.png}"
build="${BUILD:-build}"
archive="${2:-../shared/testdata/vmarc/rxirc.vmarc}"
filter="${3:-rxirc}"
row="${4:-1}"
if [ ! -f "$archive" ]; then
  archive=samples/sample.vmarc filter="" row=0
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVIK_GUI=ON >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target plovik_screenshot

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config/plovik" "$scratch/run"
# No welcome message; the size of a first start.
cat > "$scratch/config/plovik/plovik.conf" <<'CONF'
[Settings]
First Time=0
CONF

mkdir -p "$(dirname "$out")"
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" \
  xvfb-run -a -s "-screen 0 1100x720x24" \
  "$build/tools/plovik_screenshot" "$scratch/screen.png" "$archive" "$filter" "$row" F
# The window is centred on an empty (black) screen: cut it out.
convert "$scratch/screen.png" -trim +repage "$out"
echo "screenshot: $out"
