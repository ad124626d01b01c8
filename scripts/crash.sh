#!/usr/bin/env bash
# Crash consistency: kills plovik-cli with SIGKILL at random moments of
# add, delete and set on an archive of a few megabytes, and of create of a
# new one, and after each kill checks that the archive is byte for byte
# either the old one (none, for create) or the complete new one, and that
# nothing else is in its folder.  Listings of that archive inside a gz and
# a tar file are stopped with SIGKILL, SIGTERM or SIGINT (Ctrl+C) in the
# same way: their temporary copies must leave nothing in TMPDIR.
#
#   bash scripts/crash.sh [SECONDS] [BUILD]     default 60 s, build/
#
# Needs plovik-cli built in BUILD (bash scripts/test.sh builds it).  Exits
# 1 at the first archive that is neither, or the first file left behind.
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null
seconds="${1:-60}"
cli="$(realpath "${2:-build}/src/cli/plovik-cli")"
[ -x "$cli" ] || { echo "crash.sh: $cli not built (run scripts/test.sh first)" >&2; exit 2; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
hosts="$scratch/hosts" work="$scratch/work" want="$scratch/want" tmp="$scratch/tmp"
mkdir -p "$hosts" "$work" "$want" "$tmp"

# The archive: text and binary subfiles of a few megabytes, so that a
# commit takes long enough to be killed in the middle of it.
head -c 3000000 /dev/urandom >"$hosts/big.bin"
seq 1 200000 | sed 's/^/line /' >"$hosts/lines.txt"
printf 'say "hello"\n' >"$hosts/small.exec"
printf 'added later\n' >"$hosts/added.txt"
touch -d '2024-05-06 07:08:09' "$hosts"/*
"$cli" create "$scratch/base.vmarc" "$hosts/big.bin" "$hosts/lines.txt" "$hosts/small.exec" -q
# The containers listed: the archive gzipped, and twice in a tar.
gzip -c "$scratch/base.vmarc" >"$scratch/base.vmarc.gz"
tar -cf "$scratch/bundle.tar" -C "$scratch" base.vmarc base.vmarc.gz base.vmarc

# Each operation once, uninterrupted: what the new archive must be, and how
# long the operation takes (kills fall within that time).
ops=(add delete set create list-gz list-tar)
run() {  # run OP ARCHIVE: becomes plovik-cli, so that a kill reaches it
    case "$1" in
        list-gz) TMPDIR="$tmp" exec "$cli" list "$scratch/base.vmarc.gz" >/dev/null ;;
        list-tar) TMPDIR="$tmp" exec "$cli" list --json "$scratch/bundle.tar" >/dev/null ;;
        create) exec "$cli" create "$2" "$hosts/big.bin" "$hosts/lines.txt" -q ;;
        add) exec "$cli" add "$2" "$hosts/added.txt" -q ;;
        delete) exec "$cli" delete "$2" small.exec ;;
        set) exec "$cli" set "$2" lines.txt --name NEWNAME --date 2020-02-29 ;;
    esac
}
declare -A micros
# Puts the archive an operation starts from at $1 (none for create).
start() {
    rm -f "$1"
    [ "$op" = create ] || cp "$scratch/base.vmarc" "$1"
}
for op in "${ops[@]}"; do
    start "$want/$op.vmarc"
    start=$(date +%s%N)
    (run "$op" "$want/$op.vmarc")
    micros[$op]=$(( ($(date +%s%N) - start) / 1000 ))
    if [[ $op != list-* ]] && { [ ! -f "$want/$op.vmarc" ] || cmp -s "$scratch/base.vmarc" "$want/$op.vmarc"; }; then
        echo "crash.sh: $op changed nothing" >&2
        exit 2
    fi
done

kills=0 old=0 new=0 finished=0 listings=0
signals=(KILL TERM INT)
end=$(( $(date +%s) + seconds ))
while [ "$(date +%s)" -lt "$end" ]; do
    op=${ops[RANDOM % ${#ops[@]}]}
    start "$work/a.vmarc"
    # A moment within the operation's time, a little beyond it too.
    delay=$(( (RANDOM * 32768 + RANDOM) % (micros[$op] * 12 / 10 + 1) ))
    run "$op" "$work/a.vmarc" &
    pid=$!
    sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
    signal=KILL
    [[ $op == list-* ]] && signal=${signals[RANDOM % ${#signals[@]}]}
    if kill -"$signal" "$pid" 2>/dev/null; then
        kills=$((kills + 1))
    else
        finished=$((finished + 1))
    fi
    wait "$pid" 2>/dev/null || true
    if [[ $op == list-* ]]; then
        listings=$((listings + 1))
        left="$(ls -A "$tmp")"
        if [ -n "$left" ]; then
            echo "crash.sh: after $op stopped with SIG$signal $delay us in, TMPDIR holds:" $left >&2
            exit 1
        fi
        continue
    fi
    if [ "$op" = create ] && [ ! -e "$work/a.vmarc" ] || cmp -s "$work/a.vmarc" "$scratch/base.vmarc"; then
        old=$((old + 1))
    elif cmp -s "$work/a.vmarc" "$want/$op.vmarc"; then
        new=$((new + 1))
    else
        echo "crash.sh: after $op killed $delay us in, the archive is neither the old nor the new one" >&2
        exit 1
    fi
    left="$(ls -A "$work")"
    if [ -n "$left" ] && [ "$left" != "a.vmarc" ]; then
        echo "crash.sh: after $op killed $delay us in, the folder holds:" $left >&2
        exit 1
    fi
done
echo "crash.sh: $kills kills ($finished runs ended first): the archive was the old one $old times," \
     "the new one $new times; $listings listings of containers stopped; nothing was left behind"
