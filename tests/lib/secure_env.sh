#!/bin/bash
# The platform layers ignore their environment variables in a set-user-ID process: a copy of
# the probe owned by another user and set-user-ID sees the defaults, the plain probe the
# variables. Needs root to make the copy; skipped (77) where that or set-user-ID is not
# possible.
set -eu
probe=$1
export QUARN_PRODUCT_INFO=/from/the/environment QUARN_LOG_LEVEL=7
plain=$("$probe")
if [ "$plain" != "/from/the/environment 7 0" ]; then
    echo "plain probe: '$plain'"
    exit 1
fi
if [ "$(id -u)" -ne 0 ] || ! id nobody >/dev/null 2>&1; then
    echo "skipped: making a set-user-ID copy needs root and the user nobody"
    exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$probe" "$dir/probe"
chmod 755 "$dir"
chown nobody "$dir/probe"
chmod 4755 "$dir/probe"
raised=$("$dir/probe")
case "$raised" in
    *" 0") echo "skipped: set-user-ID has no effect here (nosuid?)"; exit 77 ;;
    "default 4 1") echo "set-user-ID probe: $raised" ;;
    *) echo "set-user-ID probe took the environment: '$raised'"; exit 1 ;;
esac
