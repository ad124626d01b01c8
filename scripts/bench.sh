#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them:
#   bench_lzw MB      plovik-cli's LZW encoding, opening and extraction
#                     against ncompress (compress -b12 and -b16, uncompress),
#                     whole processes in pairs with their ratios, a crafted
#                     stream against a real archive, and peak memory on
#                     about 1 GB (default 64 MB of text and of binary;
#                     PAIRS sets the pairs per row, default 5)
#   bench_select      finding 4,000 subfiles by name among 50,000
#   grep_shelf.sh     plovik-cli grep against plovik-cli extract then grep -r
#                     on a shelf of archives (GREP_MB of generated text,
#                     default 256, with the sample and the test data)
#   bench_gui_list    opening, listing, re-sorting and Extract All of 1,000 /
#                     10,000 / 50,000 subfiles in the main window (under a
#                     virtual display), beside plovik-cli list and extract
#
#   bash scripts/bench.sh [MB]
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null
bash scripts/deps.sh
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPLOVIK_BENCH=ON -DPLOVIK_GUI=ON -DPLOVIK_TESTS=ON >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target plovik-cli bench_lzw bench_select bench_gui_list
"$build/bench/bench_lzw" "$build/src/cli/plovik-cli" "${1:-64}" "${PAIRS:-5}"
"$build/bench/bench_select"
bash bench/grep_shelf.sh "$build/src/cli/plovik-cli" "${GREP_MB:-256}"
xvfb-run -a "$build/bench/gui/bench_gui_list" --cli "$build/src/cli/plovik-cli"
