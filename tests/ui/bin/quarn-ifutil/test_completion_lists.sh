#!/bin/bash
# The completion's lists of subcommands and options against the tool's own help: every
# subcommand that a help lists, and for each the options its help lists, and no more.
# Usage: test_completion_lists.sh COMPLETION-SCRIPT TOOL
set -u
# shellcheck source=/dev/null # the completion under test, named by the caller
source "$1"
tool=$2
failures=0

# The sorted words of the sections of the help of "$tool $*" whose headings end with
# "options:" (each option's names, "-u,--unique" as two) or are "Subcommands:".
options_in_help() {
    "$tool" "$@" --help | awk '/^[A-Za-z ]*[Oo]ptions:$/ { on = 1; next } /^$/ { on = 0 }
        on && $1 ~ /^-/ { n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] }' |
        sort
}
subcommands_in_help() {
    "$tool" "$@" --help | awk '/^Subcommands:$/ { on = 1; next } /^$/ { on = 0 }
        on { print $1 }' | sort
}
sorted() { tr -s ' \n' '\n' <<<"$*" | sed '/^$/d' | sort; }

# What the help gives, what the completion gives, and what they are.
same() {
    [[ $1 == "$2" ]] && return
    echo "$3: the help lists ${1//$'\n'/ } and the completion ${2//$'\n'/ }" >&2
    failures=$((failures + 1))
}

global=$(options_in_help)
# shellcheck disable=SC2154 # set by the completion sourced above
same "$global" "$(sorted "$_quarn_ifutil_global")" "global options"
check_command() {
    local command=$1 own words
    read -r -a words <<<"$command" # "bd make": two words of the command line
    own=$(comm -23 <(options_in_help "${words[@]}") <(echo "$global"))
    same "$own" "$(sorted "$(_quarn_ifutil_options "$command")")" "options of '$command'"
    local subs
    subs=$(subcommands_in_help "${words[@]}")
    same "$subs" "$(sorted "$(_quarn_ifutil_subcommands "$command")")" "subcommands of '$command'"
    local sub
    for sub in $subs; do
        check_command "${command:+$command }$sub"
    done
}
check_command ""
exit $((failures > 0))
