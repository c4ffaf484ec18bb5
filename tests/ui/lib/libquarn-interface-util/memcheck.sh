#!/bin/bash
# Runs a program under valgrind's memcheck: any memory error or leak fails it. Exits 77, which
# CTest counts as skipped, when valgrind cannot start the program at all, as with a 32-bit
# program on a host without the symbols of the 32-bit dynamic linker.
set -u
valgrind=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$valgrind" --error-exitcode=1 --leak-check=full --log-file="$log" "$@"
status=$?
cat "$log" >&2
if grep -q "Fatal error at startup" "$log"; then
    exit 77
fi
exit $status
