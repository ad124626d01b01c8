# bash completion for plovik-cli                            -*- shell-script -*-
#
# Completes commands, the options of each command (read from the program's
# own --help, so they never drift from it), the values of options that take
# a fixed set, archive and host files, and subfile names read from an
# archive file with `plovik-cli list --json` (never from a container or an
# archive inside another file, which would have to be copied out first).
# What was typed is never run: words are unquoted here, not evaluated.

# The options of a command (or the global ones when none is given).
_plovik_cli_options() {
    local cli=$1 cmd=${2-}
    LC_ALL=C "$cli" ${cmd:+"$cmd"} --help 2>/dev/null |
        sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n'
}

# The commands, from the Subcommands part of the global --help.
_plovik_cli_commands() {
    LC_ALL=C "$1" --help 2>/dev/null |
        sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p'
}

# Whether a file is an archive file itself: its first bytes are the marker
# (":CFF" and four blanks in EBCDIC).  Completion reads subfile names from
# such files only, never copying an archive out of a container or subfile.
_plovik_cli_is_archive() {
    local LC_ALL=C head
    [[ -f $1 && -r $1 ]] || return 1
    IFS= read -r -d '' -N 8 head <"$1" 2>/dev/null
    [[ $head == $'z\xc3\xc6\xc6@@@@' ]]
}

# A JSON string's text (without its quotes) as the characters it stands for.
_plovik_cli_unjson() {
    local s=$1 out="" c i=0 n=${#1} ch
    while ((i < n)); do
        c=${s:i:1}
        if [[ $c == '\' ]]; then
            ((i++))
            c=${s:i:1}
            case $c in
                u)
                    if [[ ${s:i+1:4} =~ ^[0-9a-fA-F]{4}$ ]]; then
                        printf -v ch '%b' "\\u${s:i+1:4}"
                        out+=$ch
                        ((i += 4))
                    fi
                    ;;
                n) out+=$'\n' ;;
                t) out+=$'\t' ;;
                r) out+=$'\r' ;;
                b) out+=$'\b' ;;
                f) out+=$'\f' ;;
                *) out+=$c ;;
            esac
        else
            out+=$c
        fi
        ((i++))
    done
    printf '%s' "$out"
}

# Subfile names of an archive file as FN.FT, matched in any case against the
# word being completed.  They are offered in lower case unless the word
# holds an upper-case letter, and quoted by the shell as file names are ($
# is a CMS name character, and names read from an archive may hold any).
_plovik_cli_subfiles() {
    local cli=$1 archive=$2 word name fn ft upper=0
    word=$(_plovik_cli_dequote "$3")
    _plovik_cli_is_archive "$archive" || return
    [[ $archive == -* ]] && archive=./$archive
    [[ $word == *[[:upper:]]* ]] && upper=1
    while IFS= read -r fn && IFS= read -r ft; do
        name="$(_plovik_cli_unjson "$fn").$(_plovik_cli_unjson "$ft")"
        if ((upper)); then name=${name^^}; else name=${name,,}; fi
        [[ ${name,,} == "${word,,}"* ]] && COMPREPLY+=("$name")
    done < <(LC_ALL=C.UTF-8 "$cli" list --json "$archive" 2>/dev/null |
        sed -nE 's/.*"Fn": "((\\.|[^"\\])*)", "Ft": "((\\.|[^"\\])*)".*/\1\n\3/p')
    compopt -o filenames 2>/dev/null
}

# A word as the shell would pass it: quotes and backslashes taken away, a
# leading ~ or ~user expanded.  Nothing in it is run or expanded besides:
# $(...), `...` and $NAME stay as typed.
_plovik_cli_dequote() {
    local word=$1 out="" c quote="" i=0 n raw ch
    if [[ $word == "~"* ]]; then
        local user=${word%%/*} home=""
        user=${user#"~"}
        if [[ -z $user ]]; then
            home=$HOME
        elif [[ $user =~ ^[A-Za-z0-9._][A-Za-z0-9._-]*$ ]]; then
            home=$(getent passwd "$user" 2>/dev/null | cut -d: -f6)
        fi
        [[ -n $home ]] && word=$home${word:${#user}+1}
    fi
    n=${#word}
    while ((i < n)); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            if [[ $c == "'" ]]; then quote=""; else out+=$c; fi
        elif [[ $quote == '"' ]]; then
            if [[ $c == '"' ]]; then
                quote=""
            elif [[ $c == '\' && ${word:i+1:1} == [\$\`\"\\] ]]; then
                ((i++))
                out+=${word:i:1}
            else
                out+=$c
            fi
        elif [[ $c == "'" || $c == '"' ]]; then
            quote=$c
        elif [[ $c == '\' ]]; then
            ((i++))
            out+=${word:i:1}
        elif [[ $c == '$' && ${word:i+1:1} == "'" ]]; then
            # $'...': its backslash escapes, through printf's %b.
            raw=""
            for ((i += 2; i < n; i++)); do
                c=${word:i:1}
                [[ $c == "'" ]] && break
                if [[ $c == '\' && ${word:i+1:1} == "'" ]]; then
                    raw+="'"
                    ((i++))
                elif [[ $c == '\' ]]; then
                    raw+=${word:i:2}
                    ((i++))
                else
                    raw+=$c
                fi
            done
            printf -v ch '%b' "$raw"
            out+=$ch
        else
            out+=$c
        fi
        ((i++))
    done
    printf '%s' "$out"
}

_plovik_cli() {
    local cur prev words cword
    _init_completion -n := || return

    local cli
    cli=$(_plovik_cli_dequote "${words[0]}")

    # The command, and the positional arguments before the cursor.
    local cmd="" i w dashes=0
    local -a positionals=()
    for ((i = 1; i < cword; i++)); do
        w=${words[i]}
        case $w in
            --) dashes=1 ;;
            --mode | --method | --recfm | --lrecl | --name | --date | --time | --pattern | \
                --from-ucm | --to-ucm | --encoding | --line-ends | -C | -m | --max-count)
                ((i++)) ;;
            -*) ;;
            *)
                if [[ -z $cmd ]]; then cmd=$w; else positionals+=("$w"); fi
                ;;
        esac
    done

    case $prev in
        --mode) COMPREPLY=($(compgen -W 'auto text binary' -- "$cur")); return ;;
        --encoding) COMPREPLY=($(compgen -W 'latin1 utf8' -- "$cur")); return ;;
        --line-ends) COMPREPLY=($(compgen -W 'lf crlf' -- "$cur")); return ;;
        --method) COMPREPLY=($(compgen -W 'LZW ASIS' -- "$cur")); return ;;
        --recfm) COMPREPLY=($(compgen -W 'F V' -- "$cur")); return ;;
        -C) _filedir -d; return ;;
        --from-ucm | --to-ucm) _filedir ucm; return ;;
        --lrecl | --name | --date | --time | --pattern | -m | --max-count) return ;;
    esac

    if [[ -z $cmd ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_plovik_cli_options "$cli")" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_plovik_cli_commands "$cli")" -- "$cur"))
        fi
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_plovik_cli_options "$cli" "$cmd")" -- "$cur"))
        return
    fi

    local archive=""
    if ((${#positionals[@]})); then
        archive=$(_plovik_cli_dequote "${positionals[0]}")
    fi
    case $cmd in
        list | test) _filedir ;;
        add | create) _filedir ;;
        diff) ((${#positionals[@]} < 2)) && _filedir ;;
        mount)
            if ((${#positionals[@]} == 0)); then _filedir; elif ((${#positionals[@]} == 1)); then _filedir -d; fi
            ;;
        unmount) ((${#positionals[@]} == 0)) && _filedir -d ;;
        grep)
            # The pattern first, then archives.
            ((${#positionals[@]})) && _filedir
            ;;
        cat | delete | set)
            if [[ -z $archive ]]; then
                _filedir
            elif [[ $cmd != set || ${#positionals[@]} -eq 1 ]]; then
                _plovik_cli_subfiles "$cli" "$archive" "$cur"
            fi
            ;;
        extract)
            # Later arguments are more archives or subfile names; after --
            # only subfile names.
            ((dashes)) || _filedir
            [[ -n $archive ]] && _plovik_cli_subfiles "$cli" "$archive" "$cur"
            ;;
    esac
    __ltrim_colon_completions "$cur"
} &&
    complete -F _plovik_cli plovik-cli

# ex: filetype=sh
