#!/bin/bash
# Runs a program under valgrind's memcheck: any memory error or leak fails it, and so does a
# valgrind that cannot start the program at all, as with a 32-bit program on a host without
# the symbols of the 32-bit dynamic linker (libc6-dbg:i386).
set -u
valgrind=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$valgrind" --error-exitcode=1 --leak-check=full --log-file="$log" "$@"
status=$?
cat "$log" >&2
if grep -q "Fatal error at startup" "$log"; then
    echo "memcheck.sh: valgrind cannot start $1" >&2
    exit 1
fi
exit $status
