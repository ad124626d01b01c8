#!/usr/bin/env bash
# Fuzzes the archive library with libFuzzer (clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer) from a seed corpus of small valid archives.
#
#   bash scripts/fuzz.sh [SECONDS]     default 120
#
# Any crash, sanitizer report, leak or timeout fails the run; the input that
# caused it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null
seconds="${1:-120}"

bash scripts/deps.sh

build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLOVIK_FUZZ=ON -DPLOVIK_SANITIZE=ON -DPLOVIK_GUI=OFF -DPLOVIK_TESTS=ON >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target fuzz_archive make_seeds

corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus" "$build/artifacts"
"$build/fuzz/make_seeds" "$corpus"

# The target writes and commits archives for every input: a memory file
# system keeps that from being disk-bound.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Inputs are capped at 4 KiB: a few thousand codes can already decode to
# megabytes, and larger inputs only slow the search down.
set +e
"$build/fuzz/fuzz_archive" "$corpus" \
  -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" >"$build/fuzz.log" 2>&1
status=$?
set -e
grep -E '^(stat::|Done|INFO: (Seed|Running))|ERROR|SUMMARY|Test unit written' "$build/fuzz.log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$build/fuzz.log" >&2
  echo "fuzz.sh: the fuzzer failed (exit $status); see $build/fuzz.log and $build/artifacts/" >&2
  exit 1
fi
echo "fuzz.sh: no failures in ${seconds}s"
