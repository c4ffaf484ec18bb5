#!/bin/bash
# The bash completion of quarn-ifutil, run as bash runs it: each row is a command line being
# typed (the last word is the one to complete) and words that the completion must offer, or
# '!word' for one it must not offer.
# Usage: test_completion.sh COMPLETION-SCRIPT TOOL
set -u
source "$1"
tool=$2
failures=0

expect() {
    local line=$1
    shift
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS[0]=$tool
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quarn_ifutil
    local offered=" ${COMPREPLY[*]} " want
    for want in "$@"; do
        if [[ $want == !* ]]; then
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
exit $((failures > 0))
