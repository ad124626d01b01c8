#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them:
#   bench_lzw MB      our LZW encoding, decoding at open, extraction and
#                     commit against ncompress's compress/uncompress and cp,
#                     with peak memory (default 64 MB of text and of binary)
#   bench_select      finding 4,000 subfiles by name among 50,000
#   bench_gui_list    opening, listing and re-sorting 1,000 / 10,000 / 50,000
#                     subfiles in the main window (under a virtual display)
#
#   bash scripts/bench.sh [MB]
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null
bash scripts/deps.sh
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPLOVIK_BENCH=ON -DPLOVIK_GUI=ON -DPLOVIK_TESTS=ON >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target bench_lzw bench_select bench_gui_list
"$build/bench/bench_lzw" "${1:-64}"
"$build/bench/bench_select"
xvfb-run -a "$build/bench/gui/bench_gui_list"
