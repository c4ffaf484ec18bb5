# shellcheck shell=sh disable=SC2154 # the caller sets source_dir, compiler, cflags, ldflags
# Sourced by check-install and check-packages.
#
# build_example <work-dir> <cmake-prefix> <library-dir> builds examples/c twice against
# installed files, with the flags that pkg-config prints (the caller sets its environment)
# and with find_package under <cmake-prefix>, and runs each on examples/router.desc.
# Installed libraries carry no RUNPATH, so the linker (for the libraries the interface
# library needs) and the loader find them through LD_LIBRARY_PATH=<library-dir>. It fails
# unless both builds run and print the same, and leaves their output in <work-dir>/cmake.out.
# The caller sets source_dir, compiler, cflags and ldflags (the build's compiler and flags,
# -m32 or sanitizers included).
build_example() {
    work=$1
    cmake_prefix=$2
    LD_LIBRARY_PATH=$3
    export LD_LIBRARY_PATH
    # shellcheck disable=SC2046,SC2086 # the flags are lists of words
    "$compiler" -std=c99 -Wall -Wextra -pedantic -Werror $cflags $ldflags \
        -o "$work/example-pkgconfig" "$source_dir/examples/c/ifutil_example.c" \
        $(pkg-config --cflags --libs quarn-interface-util)
    "$work/example-pkgconfig" "$source_dir/examples/router.desc" >"$work/pkgconfig.out"

    cmake -S "$source_dir/examples/c" -B "$work/example-cmake" \
        -DCMAKE_PREFIX_PATH="$cmake_prefix" -DCMAKE_C_COMPILER="$compiler" \
        -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
    cmake --build "$work/example-cmake" >/dev/null
    "$work/example-cmake/ifutil-example" "$source_dir/examples/router.desc" >"$work/cmake.out"

    if ! cmp -s "$work/pkgconfig.out" "$work/cmake.out"; then
        echo "the two builds of the example print differently:" >&2
        diff "$work/pkgconfig.out" "$work/cmake.out" >&2 || true
        return 1
    fi
}
