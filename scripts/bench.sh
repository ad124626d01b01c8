#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them:
#   bench_lzw MB      plovik-cli's LZW encoding, opening and extraction
#                     against ncompress (compress -b12 and -b16, uncompress),
#                     whole processes in pairs with their ratios, a crafted
#                     stream against a real archive, and peak memory on
#                     about 1 GB (default 64 MB of text and of binary;
#                     PAIRS sets the pairs per row, default 5)
#   tree              creating and extracting an archive of 2,000 C headers
#                     (from /usr/include) against tar with compress -b12 and
#                     uncompress with tar, whole processes in pairs, median
#                     ratios in wall and in CPU time, and peak memory
#                     (/usr/bin/time -v); the same with --jobs 1; TREE_FILES
#                     sets the file count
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

# The tree: many files, encoded on every processor, extracted decoding each
# subfile once.
cli="$(realpath "$build/src/cli/plovik-cli")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
find /usr/include -name '*.h' -type f -size +1k | sort >"$work/list"
i=0
while read -r f; do cp "$f" "$work/tree/h$i.h"; i=$((i + 1)); done < <(head -n "${TREE_FILES:-2000}" "$work/list")
echo "tree: $(ls "$work/tree" | wc -l) files, $(du -sb "$work/tree" | cut -f1) bytes; load $(cut -d' ' -f1-3 /proc/loadavg)"
cd "$work"
tar cf ref.tar tree && compress -b12 -c ref.tar >ref.tar.Z
"$cli" create -q made.vmarc tree/*.h 2>/dev/null
now() { date +%s.%N; }
# pair NAME A B [SETUP]: runs A and B in turn PAIRS times, SETUP (untimed)
# before each; prints the medians of A, of B and of A/B, in wall seconds and
# in CPU seconds (user + system, of every process of the command).  On a
# machine whose processors are busy with other work, wall time measures the
# share each command got: CPU time is what each costs.
pair() {
  local name="$1" a="$2" b="$3" setup="${4:-true}" ta tb t0 ca cb
  local -a as=() bs=() rs=() cas=() cbs=() crs=()
  cpu() { tail -n 1 "$1" | awk '{print $1 + $2}'; }
  for _ in $(seq "${PAIRS:-5}"); do
    bash -c "$setup"
    t0=$(now); /usr/bin/time -o cpu.a -f '%U %S' bash -c "$a" >/dev/null 2>&1; ta=$(echo "$(now) - $t0" | bc)
    bash -c "$setup"
    t0=$(now); /usr/bin/time -o cpu.b -f '%U %S' bash -c "$b" >/dev/null 2>&1; tb=$(echo "$(now) - $t0" | bc)
    ca=$(cpu cpu.a); cb=$(cpu cpu.b)
    as+=("$ta"); bs+=("$tb"); rs+=("$(echo "scale=4; $ta / $tb" | bc)")
    cas+=("$ca"); cbs+=("$cb"); crs+=("$(echo "scale=4; $ca / $cb" | bc)")
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
  printf '%-34s plovik %6.3f s  reference %6.3f s  plovik/reference %6.3f (speed %.2fx)\n' "$name" \
    "$(median "${as[@]}")" "$(median "${bs[@]}")" "$(median "${rs[@]}")" "$(echo "scale=4; 1 / $(median "${rs[@]}")" | bc)"
  printf '%-34s plovik %6.3f s  reference %6.3f s  plovik/reference %6.3f (speed %.2fx)\n' "  CPU" \
    "$(median "${cas[@]}")" "$(median "${cbs[@]}")" "$(median "${crs[@]}")" "$(echo "scale=4; 1 / $(median "${crs[@]}")" | bc)"
}
pair "create (jobs: one per processor)" "rm -f a.vmarc; '$cli' create -q a.vmarc tree/*.h" \
  "tar cf - tree | compress -b12 -c >b.tar.Z"
pair "create --jobs 1" "rm -f a.vmarc; '$cli' create -q --jobs 1 a.vmarc tree/*.h" \
  "tar cf - tree | compress -b12 -c >b.tar.Z"
# Removing the 2,000 files of the run before is no part of extracting.
pair "extract all" "'$cli' extract -q -C xa made.vmarc" "cd xb && uncompress -c ../ref.tar.Z | tar xf -" \
  "rm -rf xa xb && mkdir xa xb"
peak() { /usr/bin/time -v bash -c "$1" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }
echo "peak KiB: create $(peak "rm -f a.vmarc; exec '$cli' create -q --jobs 2 a.vmarc tree/*.h 2>/dev/null")," \
  "extract $(peak "rm -rf xa && mkdir xa && exec '$cli' extract -q -C xa made.vmarc")"
cd - >/dev/null
"$build/bench/bench_select"
bash bench/grep_shelf.sh "$build/src/cli/plovik-cli" "${GREP_MB:-256}"
xvfb-run -a "$build/bench/gui/bench_gui_list" --cli "$build/src/cli/plovik-cli"
