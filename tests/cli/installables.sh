#!/usr/bin/env bash
# Checks the files that come with plovik-cli against the built program:
#   installables.sh manpage CLI SOURCE_DIR     plovik-cli(1) describes every
#                                              command and option of --help,
#                                              and no other
#   installables.sh completion CLI SOURCE_DIR  bash completion of commands,
#                                              options, values, files and
#                                              subfile names
#   installables.sh magic CLI SOURCE_DIR       file -m with the magic fragment
#                                              names archives and nothing else
# Exits 77 (skipped) when the tool it needs is not installed.
set -euo pipefail
what="$1" cli="$(realpath "$2")" src="$(realpath "$3")"

need() { [ -e "$1" ] || command -v "$1" >/dev/null || { echo "$1 not installed: skipped"; exit 77; }; }
fail() { echo "FAIL: $*" >&2; status=1; }
status=0
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The options a --help output lists, one per line (-q,--quiet gives both).
options() { sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n'; }
commands() { sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p'; }

case "$what" in
  manpage)
    page="$src/docs/man/plovik-cli.1.scd"
    # The section of one command, from "## NAME" to the next heading, and
    # that of the command it refers to with "As *other*".
    section() {
      local text; text="$(awk -v h="## $1" '$0 == h {on = 1; next} /^#/ {on = 0} on' "$page")"
      printf '%s\n' "$text"
      local other; other="$(printf '%s\n' "$text" | sed -n 's/^As \*\([a-z]*\)\*.*/\1/p' | head -1)"
      [ -z "$other" ] || section "$other"
    }
    for opt in $("$cli" --help | options); do
      awk '/^# OPTIONS/ {on = 1; next} /^#/ {on = 0} on' "$page" | grep -F "*$opt*" >/dev/null || fail "OPTIONS lacks $opt"
    done
    cmds="$("$cli" --help | commands)"
    [ -n "$cmds" ] || fail "no commands in --help"
    for cmd in $cmds; do
      grep -qx "## $cmd" "$page" || { fail "no section for $cmd"; continue; }
      grep -q "^\*plovik-cli $cmd\*" "$page" || fail "SYNOPSIS lacks $cmd"
      help="$("$cli" "$cmd" --help | options)"
      for opt in $help; do
        case "$opt" in -h|--help) continue ;; esac
        section "$cmd" | grep -F "*$opt*" >/dev/null || fail "section $cmd lacks $opt"
      done
      # And nothing described that the program does not have.
      for opt in $(section "$cmd" | grep -o '^\*-[-a-zA-Z]*\*\(, \*-[-a-zA-Z]*\*\)*' | grep -o -- '-[-a-zA-Z]*'); do
        printf '%s\n' "$help" | grep -qx -- "$opt" || fail "section $cmd describes $opt, which $cmd does not take"
      done
    done
    for section in $(sed -n 's/^## \([a-z]*\)$/\1/p' "$page"); do
      printf '%s\n' "$cmds" | grep -qx "$section" || fail "a section for $section, which is no command"
    done
    ;;

  completion)
    need /usr/share/bash-completion/bash_completion
    cp "$src/samples/sample.vmarc" "$scratch/sample.vmarc"
    cp "$src/samples/sample.vmarc" "$scratch/Other Archive"
    mkdir "$scratch/out"
    # complete_words WORDS... prints the candidates for the last word, sorted, on
    # one line (the shell quotes them as file names); the command word is the built program.
    complete_words() {
      (
        cd "$scratch"
        source /usr/share/bash-completion/bash_completion
        source "$src/data/plovik-cli.bash"
        COMP_WORDS=("$cli" "$@")
        COMP_CWORD=$#
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        _plovik_cli
        printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
      )
    }
    expect() {
      local want="$1"; shift
      local got; got="$(complete_words "$@")"
      [ "$got" = "$want" ] || fail "completing '$*': got '$got', want '$want'"
    }
    all_commands="$("$cli" --help | commands | sort | paste -sd' ')"
    expect "$all_commands" ""
    expect "extract" "ext"
    expect "--help --version" "--"
    expect "$("$cli" extract --help | options | grep -- '^--' | sort | paste -sd' ')" extract --
    expect "auto binary text" extract sample.vmarc --mode ""
    expect "ASIS LZW" add new.vmarc --method ""
    expect "F V" add new.vmarc --recfm ""
    expect "out" extract sample.vmarc -C o
    expect "Other Archive out sample.vmarc" list ""
    # Subfile names come from the archive, in the case being typed.
    expect "hello.exec readme.txt table.bin" cat sample.vmarc ""
    expect "HELLO.EXEC" cat sample.vmarc HE
    expect "table.bin" delete "Other\\ Archive" t
    expect "readme.txt" set sample.vmarc r
    expect "" set sample.vmarc readme.txt ""
    expect "sample.vmarc" extract sample.vmarc s
    expect "table.bin" extract sample.vmarc readme.txt t
    expect "readme.txt" extract sample.vmarc -- r
    expect "sample.vmarc" test s
    expect "" cat missing.vmarc ""
    # Names read from an archive may hold any character: " and \ (HE"LO EXEC
    # and TA\LE BIN here) are offered as they are, for the shell to quote.
    cp "$src/samples/sample.vmarc" "$scratch/odd.vmarc"
    printf '\x7f' | dd of="$scratch/odd.vmarc" bs=1 seek=12 conv=notrunc 2>/dev/null
    printf '\xe0' | dd of="$scratch/odd.vmarc" bs=1 seek=332 conv=notrunc 2>/dev/null
    expect 'he"lo.exec readme.txt ta\le.bin' cat odd.vmarc ""
    expect 'he"lo.exec' cat odd.vmarc 'he\"'
    expect 'HE"LO.EXEC' cat odd.vmarc '"HE\"'
    expect 'ta\le.bin' cat odd.vmarc 'ta\\'
    expect 'ta\le.bin' delete odd.vmarc "'ta\\"
    # What is typed is never run, quoted or not; a quoted archive name and
    # one after ~ still lead to the archive.
    expect "" cat '"x$(touch pwned).vmarc"' ""
    expect "" cat 'x`touch pwned`.vmarc' ""
    expect "" cat "\$'\\x41'\$(touch pwned)" ""
    [ ! -e "$scratch/pwned" ] || fail "completion ran a command substitution of the typed text"
    expect "table.bin" set "'Other Archive'" t
    expect "table.bin" set "\"Other\"' Archive'" t
    expect "readme.txt" cat "\$'sam\\x70le.vmarc'" r
    HOME="$scratch" expect "hello.exec" cat "~/sample.vmarc" h
    # Containers and archives inside other files are never expanded: that
    # would copy the archive out on every Tab.
    gzip -c "$src/samples/sample.vmarc" >"$scratch/sample.vmarc.gz"
    tar -cf "$scratch/bundle.tar" -C "$scratch" sample.vmarc
    expect "" cat sample.vmarc.gz ""
    expect "" cat bundle.tar:sample.vmarc ""
    expect "" extract -- bundle.tar ""
    ;;

  magic)
    need file
    magic="$src/data/vmarc.magic"
    cp "$src/samples/sample.vmarc" "$scratch/no-extension"
    printf 'plain text\n' > "$scratch/text"
    # A header alone: lower case, odd characters and a byte outside the CMS
    # set (0x4a) in the name, CAT$D FILE#@ B2 with a question mark.
    printf '\x7a\xc3\xc6\xc6\x40\x40\x40\x40\x01\x00\xc3\x81\xa3\x5b\x84\x4a\x40\x40\xc6\xc9\xd3\xc5\x7b\x7c\x40\x40\xc2\xf2' > "$scratch/odd"
    check() {
      local got; got="$(file -b -m "$magic" "$1")"
      [ "$got" = "$2" ] || fail "file $1: got '$got', want '$2'"
    }
    check "$src/samples/sample.vmarc" "VMARC archive, first subfile HELLO EXEC A1"
    check "$scratch/no-extension" "VMARC archive, first subfile HELLO EXEC A1"
    check "$scratch/odd" "VMARC archive, first subfile Cat\$d? FILE#@ B2"
    check "$scratch/text" "ASCII text"
    [ "$(file -b --mime-type -m "$magic" "$scratch/no-extension")" = application/x-vmarc ] || fail "MIME type"
    ;;

  *)
    echo "unknown check: $what" >&2
    exit 2
    ;;
esac
[ "$status" -eq 0 ] && echo "$what: ok"
exit "$status"
