#!/usr/bin/env bash
# Crash consistency: kills plovik-cli with SIGKILL at random moments of
# add, delete and set on an archive of a few megabytes, and of create of a
# new one, and after each kill checks that the archive is byte for byte
# either the old one (none, for create) or the complete new one, and that
# nothing else is in its folder but, at most, the one hidden file a writer
# killed at its last step leaves, which the next writer must remove.  Listings of that archive inside a gz and
# a tar file are stopped with SIGKILL, SIGTERM or SIGINT (Ctrl+C) in the
# same way: their temporary copies must leave nothing in TMPDIR.  Besides:
# two adds racing on one archive, one of them killed (the other's file must
# be in the archive, which must read whole); an add whose archive another
# program replaces while it works (the add must not write over it); and
# after every round, that no writer killed while it held the archive's lock
# left it locked.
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
printf 'racing\n' >"$hosts/other.txt"
touch -d '2024-05-06 07:08:09' "$hosts"/*
"$cli" create "$scratch/base.vmarc" "$hosts/big.bin" "$hosts/lines.txt" "$hosts/small.exec" -q
# The containers listed: the archive gzipped, and twice in a tar.
gzip -c "$scratch/base.vmarc" >"$scratch/base.vmarc.gz"
tar -cf "$scratch/bundle.tar" -C "$scratch" base.vmarc base.vmarc.gz base.vmarc
# What another program puts in the archive's place.
"$cli" create "$scratch/theirs.vmarc" "$hosts/small.exec" -q
cp "$scratch/theirs.vmarc" "$scratch/theirs-added.vmarc"
"$cli" add "$scratch/theirs-added.vmarc" "$hosts/added.txt" -q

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

# The folder must hold the archive alone.  A writer killed in the moment
# its finished file has a hidden name (".plovik-tmp-" and six characters:
# just before it takes the archive's place, or the old archive just after)
# may leave that one file; once it is stale (no lock, a minute unwritten),
# the next writer in the folder removes it.  The file is aged here and must
# be gone after that writer (after_writer).
hidden=""
nothing_left() {  # nothing_left WHAT [killed]
    hidden=""
    local left extra
    left="$(ls -A "$work")"
    extra="$(grep -vx 'a.vmarc' <<<"$left" || true)"
    [ -z "$extra" ] && return 0
    if [ "${2:-}" = killed ] && [ "$(wc -l <<<"$extra")" = 1 ] &&
        grep -qx '\.plovik-tmp-[A-Za-z0-9]\{6\}' <<<"$extra" && [ -f "$work/$extra" ]; then
        hidden="$extra"
        hiddens=$((hiddens + 1))
        touch -d '-2 minutes' "$work/$hidden"
        return 0
    fi
    echo "crash.sh: after $1, the folder holds:" $left >&2
    exit 1
}
# No writer, killed or not, leaves the archive locked: another writer gets
# it at once.
not_locked() {
    [ -e "$work/a.vmarc" ] || return 0
    if ! "$cli" set "$work/a.vmarc" big.bin --time 01:02:03 --wait 0 >/dev/null 2>"$scratch/err"; then
        echo "crash.sh: after $1, the archive cannot be written:" "$(cat "$scratch/err")" >&2
        exit 1
    fi
}
# After the next writer, the hidden file a killed one left is gone.
after_writer() {
    [ -n "$hidden" ] || return 0
    [ -e "$work/a.vmarc" ] || "$cli" create "$work/a.vmarc" "$hosts/small.exec" -q
    if [ -e "$work/$hidden" ]; then
        echo "crash.sh: after $1, the next writer left the stale $hidden in place" >&2
        exit 1
    fi
}
sleep_us() { sleep "$(printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)))"; }

kills=0 hiddens=0 old=0 new=0 finished=0 listings=0 races=0 replaced=0 refused=0
signals=(KILL TERM INT)
end=$(( $(date +%s) + seconds ))
while [ "$(date +%s)" -lt "$end" ]; do
    case $((RANDOM % 6)) in
        4)  # Two adds racing, one of them killed.
            cp "$scratch/base.vmarc" "$work/a.vmarc"
            delay=$(( (RANDOM * 32768 + RANDOM) % (micros[add] * 24 / 10 + 1) ))
            "$cli" add "$work/a.vmarc" "$hosts/added.txt" -q --wait 30 &
            p1=$!
            "$cli" add "$work/a.vmarc" "$hosts/other.txt" -q --wait 30 &
            p2=$!
            sleep_us "$delay"
            if [ $((RANDOM % 2)) = 0 ]; then victim=$p1 survivor=$p2 kept=OTHER; else victim=$p2 survivor=$p1 kept=ADDED; fi
            kill -KILL "$victim" 2>/dev/null && kills=$((kills + 1)) || finished=$((finished + 1))
            status=0
            wait "$survivor" || status=$?
            wait "$victim" 2>/dev/null || true
            races=$((races + 1))
            "$cli" test "$work/a.vmarc" >/dev/null 2>&1 ||
                { echo "crash.sh: after two adds raced, one killed $delay us in, the archive is not whole" >&2; exit 1; }
            listing="$("$cli" list "$work/a.vmarc")"
            for name in BIG LINES SMALL; do
                grep -q "^$name " <<<"$listing" ||
                    { echo "crash.sh: after two adds raced, $name is missing" >&2; exit 1; }
            done
            if [ "$status" != 0 ] || ! grep -q "^$kept " <<<"$listing"; then
                echo "crash.sh: after two adds raced, the one not killed (exit $status) lost its file" >&2
                exit 1
            fi
            nothing_left "two adds raced, one killed $delay us in" killed
            not_locked "two adds raced, one killed $delay us in"
            after_writer "two adds raced, one killed $delay us in"
            continue ;;
        5)  # Another program replaces the archive while an add works on it.
            cp "$scratch/base.vmarc" "$work/a.vmarc"
            delay=$(( (RANDOM * 32768 + RANDOM) % (micros[add] * 12 / 10 + 1) ))
            "$cli" add "$work/a.vmarc" "$hosts/added.txt" -q 2>/dev/null &
            pid=$!
            sleep_us "$delay"
            cp "$scratch/theirs.vmarc" "$work/theirs.tmp"
            mv "$work/theirs.tmp" "$work/a.vmarc"
            status=0
            wait "$pid" || status=$?
            # Whether the add ended before or after: the archive is theirs
            # (or theirs with the file, when the add began after it).
            if ! cmp -s "$work/a.vmarc" "$scratch/theirs.vmarc" &&
                ! { [ "$status" = 0 ] && cmp -s "$work/a.vmarc" "$scratch/theirs-added.vmarc"; }; then
                echo "crash.sh: an add $delay us in wrote over the archive another program put in place" >&2
                exit 1
            fi
            [ "$status" = 0 ] && replaced=$((replaced + 1)) || refused=$((refused + 1))
            nothing_left "an archive replaced $delay us into an add"
            continue ;;
    esac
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
    nothing_left "$op killed $delay us in" killed
    not_locked "$op killed $delay us in"
    after_writer "$op killed $delay us in"
done
echo "crash.sh: $kills kills ($finished runs ended first): the archive was the old one $old times," \
     "the new one $new times, and nothing was left behind ($hiddens times a hidden file until the next writer);" \
     "$listings listings of containers stopped;" \
     "$races races of two adds, one killed, kept the other's file; $((replaced + refused)) archives" \
     "replaced during an add were never written over ($refused adds refused); no archive was left locked"
