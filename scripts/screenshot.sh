#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window on the shipped sample archive,
# on a virtual display, with settings of its own (the user's are not used).
#
#   bash scripts/screenshot.sh [OUTPUT.png]      (BUILD: build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshot.png}"
build="${BUILD:-build}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVIK_GUI=ON >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target plovik

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config/plovik" "$scratch/run"
# No welcome message, and a window large enough for every column.
cat > "$scratch/config/plovik/plovik.conf" <<'CONF'
[Settings]
First Time=0
Window W=1040
Window H=360
CONF

cat > "$scratch/shoot.sh" <<'SHOT'
set -eu
"$2" samples/sample.vmarc &
pid=$!
sleep 4
import -window root "$1"
kill "$pid"
SHOT

mkdir -p "$(dirname "$out")"
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" \
  xvfb-run -a -s "-screen 0 1280x800x24" bash "$scratch/shoot.sh" "$scratch/screen.png" "$build/src/plovik"
# The window is centred on an empty (black) screen: cut it out.
convert "$scratch/screen.png" -trim +repage "$out"
echo "screenshot: $out"
