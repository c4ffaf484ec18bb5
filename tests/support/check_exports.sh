#!/bin/bash
# Checks that a library exports exactly the symbols of its export list, one name a line (made
# from the QUARN_EXTERN marks of its headers): its C interface, no C++ symbol, nothing hidden.
# usage: check_exports.sh <library> <export list>
set -eu
lib=$1
list=$2
want=$(grep -E '^[A-Za-z_]' "$list" | sort)
have=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort)
if [ "$want" != "$have" ]; then
    echo "exported symbols differ from $list (< list, > library):"
    diff <(echo "$want") <(echo "$have") || true
    exit 1
fi
echo "exports match: $(echo "$want" | wc -l) symbols"
