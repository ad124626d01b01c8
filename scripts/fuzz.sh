#!/usr/bin/env bash
# Fuzzes the archive library with libFuzzer (clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer), each target from its own generated seeds:
#   fuzz_archive    arbitrary bytes opened, extracted, added to, committed
#   fuzz_s2         arbitrary bytes as the data of an S2 subfile
#   fuzz_ucm        arbitrary bytes as a UCM file (also seeded from the test
#                   data's real UCM files when present, read in place)
#   fuzz_roundtrip  add, commit, reopen and extract must give the same bytes
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]   default 120 s shared by all
#
# Any crash, sanitizer report, leak or timeout fails the run; the input that
# caused it is kept in build-fuzz/artifacts/.  Corpora stay in
# build-fuzz/corpus/TARGET/ between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null
seconds="${1:-120}"
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(fuzz_archive fuzz_s2 fuzz_ucm fuzz_roundtrip)
each=$(( seconds / ${#targets[@]} ))
[ "$each" -ge 1 ] || each=1

bash scripts/deps.sh

build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLOVIK_FUZZ=ON -DPLOVIK_SANITIZE=ON -DPLOVIK_GUI=OFF -DPLOVIK_TESTS=ON >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target "${targets[@]}" make_seeds

# The targets write and commit archives for every input: a memory file
# system keeps that from being disk-bound.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
testdata="${PLOVIK_TESTDATA:-../shared/testdata}"
mkdir -p "$build/artifacts"

for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  "$build/fuzz/make_seeds" "$corpus" "$t"
  seeds=()
  # Archive inputs are capped at 4 KiB: a few thousand codes can already
  # decode to megabytes, and larger inputs only slow the search down.  UCM
  # files are text of several kilobytes.
  max_len=4096
  if [ "$t" = fuzz_ucm ]; then
    max_len=16384
    [ -d "$testdata/ucm" ] && seeds+=("$testdata/ucm")
  fi
  set +e
  "$build/fuzz/$t" "$corpus" "${seeds[@]}" \
    -max_total_time="$each" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" >"$build/$t.log" 2>&1
  status=$?
  set -e
  echo "== $t"
  grep -E '^(stat::|Done|INFO: (Seed|Running))|ERROR|SUMMARY|Test unit written' "$build/$t.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$build/$t.log" >&2
    echo "fuzz.sh: $t failed (exit $status); see $build/$t.log and $build/artifacts/" >&2
    exit 1
  fi
done
echo "fuzz.sh: no failures in ${seconds}s over ${#targets[@]} targets"
