#!/usr/bin/env bash
# plovik-cli grep against extracting the same archives and running grep -r
# over the result, on a shelf of archives: one generated (MB of text in
# archives of 8 MB each, four LZW subfiles apiece), with the sample and the
# test-data archives (PLOVIK_TESTDATA, when present) beside it.  Each way is
# timed RUNS times as a whole (/usr/bin/time, the median printed), the lines
# each finds are compared (text subfiles: -I), and what each writes to disk
# is counted.
#
#   bash bench/grep_shelf.sh PLOVIK_CLI [MB] [RUNS]
# SHELF=DIR keeps the shelf in DIR (made when missing, used as it is when
# there), for timing it again by other means.
set -euo pipefail
cli="$(realpath "$1")"
mb="${2:-256}"
runs="${3:-3}"
src="$(cd "$(dirname "$0")/.." && pwd)"
testdata="${PLOVIK_TESTDATA:-$src/../shared/testdata}"
pattern='DIAG +R[0-9]+,R[0-9]+,(8|X.0008.)'

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
shelf="${SHELF:-$work/shelf}"
if [ -d "$shelf" ]; then
  mb=0  # there already
else
  mkdir -p "$shelf/generated"
  cp "$src/samples/sample.vmarc" "$shelf/"
  if [ -d "$testdata/vmarc" ]; then
    cp -r "$testdata/vmarc" "$shelf/testdata"
  fi
fi

# Assembler-like lines of 80 columns; now and then one calls DIAG 8.
[ "$mb" = 0 ] || echo "grep_shelf: generating $mb MB of text in $((mb / 8)) archives"
for ((a = 0; a < mb / 8; a++)); do
  for p in 1 2 3 4; do
    awk -v seed=$((a * 4 + p)) 'BEGIN {
      srand(seed)
      split("LA L ST STM LM BALR BR MVC CLC CLI TM B BE BNE SVC DIAG", op, " ")
      for (i = 1; i <= 26000; i++) {
        o = op[1 + int(rand() * 15)]
        if (rand() < 0.001) o = "DIAG"
        arg = o != "DIAG" || rand() < 0.3 ? sprintf("R%d,%d(R%d)", int(rand() * 16), int(rand() * 4096), int(rand() * 16)) : rand() < 0.5 ? "R1,R2,8" : "R1,R2,X\047000" 8 "\047"
        line = sprintf("LBL%05d %-5s %-20s * step %d of part %d", i, o, arg, i, seed)
        printf "%-72s%08d\n", line, i
      }
    }' >"$work/part$p.assemble"
  done
  "$cli" create -q --method LZW "$shelf/generated/shelf$a.vmarc" "$work"/part{1,2,3,4}.assemble
done
rm -f "$work"/part*.assemble
echo "grep_shelf: shelf of $(du -sm "$shelf" | cut -f1) MB in $(find "$shelf" -type f | wc -l) archives"

# The median of the numbers on standard input.
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# RUN NAME COMMAND: the command timed RUNS times; the median wall and CPU
# seconds and the file system writes (in 512-byte blocks) of the whole.
run() {
  local name="$1"; shift
  local walls=() cpus=() writes=()
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%e %U %S %O' -o "$work/time" "$@" >/dev/null 2>&1 || true
    read -r wall user sys out < <(tail -1 "$work/time")  # after a line on the status
    walls+=("$wall"); cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')"); writes+=("$out")
  done
  printf '%-36s wall %6.2f s  cpu %6.2f s  writes %8d blocks\n' "$name" \
    "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${cpus[@]}" | median)" \
    "$(printf '%s\n' "${writes[@]}" | median)"
}

extract_then_grep() {
  rm -rf "$work/out"
  local status=0
  "$cli" extract -q -r --per-archive -C "$work/out" "$shelf" || status=$?
  grep -r -I -E "$pattern" "$work/out" || [ $? -eq 1 ] || status=2
  rm -rf "$work/out"
  return $status
}
export -f extract_then_grep
export cli shelf work pattern

found_grep="$({ "$cli" grep -r -I "$pattern" "$shelf" || [ $? -eq 1 ]; } | wc -l)"
found_extract="$(bash -c extract_then_grep | wc -l)"
echo "grep_shelf: lines found: plovik-cli grep $found_grep, extract + grep -r $found_extract"
[ "$found_grep" = "$found_extract" ] || { echo "grep_shelf: the two ways found different lines" >&2; exit 1; }
run "plovik-cli grep -r -I" "$cli" grep -r -I "$pattern" "$shelf"
run "plovik-cli extract + grep -r -I" bash -c extract_then_grep
