#!/bin/bash
# Checks the library's name and the libraries it needs, in order: the platform libraries named
# (as build targets) on the command line, then only the compiler's runtime and the C library.
# usage: check_needed.sh <library> <platform library target>...
set -eu
lib=$1
shift
dynamic=$(readelf -d "$lib")
soname=$(echo "$dynamic" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "libquarn-interface-util.so.1" ]; then
    echo "soname is '$soname'"
    exit 1
fi
# A sanitizer build adds the sanitizers' runtimes, which abi/<arch>/needed does not list.
mapfile -t needed < <(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
                      grep -v -E '^lib(asan|ubsan|tsan)\.so')
platform=()
for target in "$@"; do
    platform+=("lib$target.so.1")
done
status=0
for i in "${!platform[@]}"; do
    if [ "${needed[$i]:-}" != "${platform[$i]}" ]; then
        echo "needed entry $i is '${needed[$i]:-}', expected '${platform[$i]}'"
        status=1
    fi
done
for extra in "${needed[@]:${#platform[@]}}"; do
    case "$extra" in
        libstdc++.so.*|libgcc_s.so.*|libm.so.*|libc.so.*) ;;
        *) echo "unexpected needed library '$extra'"; status=1 ;;
    esac
done
[ $status -eq 0 ] && echo "needed: ${needed[*]}"
exit $status
