#!/bin/bash
# Checks the library's name and the libraries it needs, in order: the eight platform libraries,
# then only the compiler's runtime and the C library.
set -eu
lib=$1
dynamic=$(readelf -d "$lib")
soname=$(echo "$dynamic" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "libquarn-interface-util.so.1" ]; then
    echo "soname is '$soname'"
    exit 1
fi
# A sanitizer build adds the sanitizers' runtimes; they are not part of the image's own list.
mapfile -t needed < <(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
                      grep -v -E '^lib(asan|ubsan|tsan)\.so')
platform=(libquarn-platform-hook.so.1 libquarn-product-info.so.1 libquarn-dlopen.so.1
          libquarn-string.so.1 libquarn-path.so.1 libquarn-hostname.so.1
          libquarn-patricia.so.1 libquarn-log-trace.so.1)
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
