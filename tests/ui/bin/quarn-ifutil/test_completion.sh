#!/bin/bash
# The bash completion of quarn-ifutil, run as bash runs it: each row is a command line being
# typed (the last word is the one to complete) and words that the completion must offer, or
# '!word' for one it must not offer, 'nospace' when no space may follow the word offered,
# '!nospace' when one must; the line is split into words as bash splits it, '=' a word of
# its own, or with '=' taken out of COMP_WORDBREAKS when the row begins with "whole:".
# Usage: test_completion.sh COMPLETION-SCRIPT TOOL
set -u
# shellcheck source=src/ui/bin/quarn-ifutil/quarn-ifutil.bash-completion
source "$1"
tool=$2
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/names.txt" "$scratch/router.desc"

# Outside a completion bash has no compopt: the completion's options are recorded instead.
# shellcheck disable=SC2317 # called by the completion
compopt() { compopt_given+=" $* "; }

expect() {
    local line=$1 compopt_given=" "
    shift
    if [[ $line == whole:* ]]; then
        line=${line#whole:}
    else
        line=$(sed -E 's/=(.)/ = \1/g; s/=$/ =/' <<<"$line")
    fi
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS[0]=$tool
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quarn_ifutil
    local offered=" ${COMPREPLY[*]} " want nospace
    for want in "$@"; do
        if [[ $want == nospace || $want == '!nospace' ]]; then
            [[ $compopt_given == *" nospace "* ]] && nospace=nospace || nospace='!nospace'
            [[ $want == "$nospace" ]] && continue
        elif [[ $want == !* ]]; then
            [[ $offered != *" ${want#!} "* ]] && continue
        else
            [[ $offered == *" $want "* ]] && continue
        fi
        echo "'$line': expected ${want} in:${offered}" >&2
        failures=$((failures + 1))
    done
}

expect "quarn-ifutil " kinds check desc bd version '!--json'
expect "quarn-ifutil ch" check '!kinds'
expect "quarn-ifutil --" --model --product-info --version
expect "quarn-ifutil --model 243 ki" kinds kind
expect "quarn-ifutil check x" xe '!ge'
expect "quarn-ifutil --model 243 kind e" et em '!xe'
expect "quarn-ifutil check --json g" ge gr
expect "quarn-ifutil check --" --json --names-from --model
expect "quarn-ifutil desc --" --check --at --metadata
expect "quarn-ifutil bd " make split '!kinds'
expect "quarn-ifutil bd make --" --no-base '!--names-from'
expect "quarn-ifutil bd split --" --names-from
expect "quarn-ifutil sort -" -u --reverse --key-order '!--json'
expect "quarn-ifutil --model " '!kinds'
# Kind prefixes go on with the FPC; each kind once; each option once.
expect "quarn-ifutil check x" xe nospace
expect "quarn-ifutil check " et
expect "quarn-ifutil ch" check '!nospace'
expect "quarn-ifutil check --json --" --names-from '!--json'
expect "quarn-ifutil --model 243 check --" '!--model' --pvidb
expect "quarn-ifutil kinds --class 1 --" --class --json
# File names after the options and arguments that take files, in either form of --opt=value.
expect "quarn-ifutil check --names-from $scratch/na" "$scratch/names.txt"
expect "quarn-ifutil check --names-from=$scratch/na" "$scratch/names.txt"
expect "whole:quarn-ifutil check --names-from=$scratch/na" "$scratch/names.txt"
expect "quarn-ifutil --pvidb=$scratch/r" "$scratch/router.desc"
expect "quarn-ifutil --model=243 desc $scratch/r" "$scratch/router.desc"
expect "quarn-ifutil --product-info=$scratch/names.txt check g" ge '!check'
expect "quarn-ifutil desc --names-from=x --" '!--names-from' --at
exit $((failures > 0))
