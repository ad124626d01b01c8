#!/usr/bin/env bash
# Builds Plovik and runs every test; the GUI tests get a virtual display.
#
#   bash scripts/test.sh              build/       (RelWithDebInfo)
#   bash scripts/test.sh --sanitize   build-asan/  (AddressSanitizer + UBSan)
#
# Works as root or as a user with sudo, without a display and without stdin.
# JOBS sets the build and test parallelism (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    -h|--help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option: $arg" >&2; exit 2 ;;
  esac
done

bash scripts/deps.sh

jobs="${JOBS:-2}"
build=build
# Explicit options, so that a folder configured otherwise by hand still
# builds and tests everything.
cmake_opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVIK_GUI=ON -DPLOVIK_TESTS=ON -DPLOVIK_SANITIZE=OFF)
if [ "$sanitize" -eq 1 ]; then
  build=build-asan
  cmake_opts+=(-DPLOVIK_SANITIZE=ON)
fi

# Any sanitizer report fails the test that caused it.  Leaks inside the
# system's GTK/GLib/fontconfig libraries are theirs, not ours.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

cmake -S . -B "$build" "${cmake_opts[@]}"
cmake --build "$build" -j"$jobs"

# Tests never see the real user's settings.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

cd "$build"
xvfb-run -a ctest --output-on-failure -j"$jobs"
