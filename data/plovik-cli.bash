# bash completion for plovik-cli                            -*- shell-script -*-
#
# Completes commands, the options of each command (read from the program's
# own --help, so they never drift from it), the values of options that take
# a fixed set, archive and host files, and subfile names read from the
# archive with `plovik-cli list --json`.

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

# Subfile names of an archive as FN.FT, matched in any case against the word
# being completed.  They are offered in lower case unless the word holds an
# upper-case letter, and quoted by the shell as file names are ($ is a CMS
# name character).
_plovik_cli_subfiles() {
    local cli=$1 archive=$2 word=$3 name upper=0
    [[ $word == *[[:upper:]]* ]] && upper=1
    while IFS= read -r name; do
        if ((upper)); then name=${name^^}; else name=${name,,}; fi
        [[ ${name,,} == "${word,,}"* ]] && COMPREPLY+=("$name")
    done < <(LC_ALL=C.UTF-8 "$cli" list --json "$archive" 2>/dev/null |
        sed -n 's/.*"Fn": "\([^"]*\)", "Ft": "\([^"]*\)".*/\1.\2/p')
    compopt -o filenames 2>/dev/null
}

# A word as the shell would pass it: quotes removed, ~ expanded.
_plovik_cli_dequote() {
    local value
    eval "value=$1" 2>/dev/null && printf '%s' "$value"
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
                --from-ucm | --to-ucm | --encoding | --line-ends | -C)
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
        --lrecl | --name | --date | --time | --pattern) return ;;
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
