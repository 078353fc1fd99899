#!/usr/bin/env bash
# The install folders as options: configured for the layout other distributions and Flatpak use
# (the command in bin/, the program in libexec/sagebrand/, the data in share/sagebrand/), the
# launcher finds the program and the supplied table there, and the manual page names them. Only
# configures (the launcher and the page are made then); the program is a stand-in that writes
# down where it ran.
#   layout_test.sh SOURCE_DIR
set -euo pipefail
source="$1"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/require.sh"
require cmake

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake -S "$source" -B "$work/build" -DCMAKE_INSTALL_PREFIX="$prefix" -DSAGEBRAND_TESTS=OFF \
    -DSAGEBRAND_BENCH=OFF -DSAGEBRAND_COMMAND_DIR=bin -DSAGEBRAND_PROGRAM_DIR=libexec/sagebrand \
    -DSAGEBRAND_DATA_DIR=share/sagebrand >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }

failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

mkdir -p "$prefix/bin" "$prefix/libexec/sagebrand" "$prefix/share/sagebrand"
install -m 755 "$work/build/packaging/sagebrand" "$prefix/bin/sagebrand"
cp "$source/skore.dat" "$prefix/share/sagebrand/skore.dat"
ran="$work/ran"
cat >"$prefix/libexec/sagebrand/sagebrand" <<STUB
#!/bin/sh
pwd >"$ran"
STUB
chmod 755 "$prefix/libexec/sagebrand/sagebrand"

home="$work/home"
check "the launcher in bin/ starts the program in libexec/sagebrand/" \
    eval '(cd / && env -i PATH=/usr/bin:/bin HOME="$home" "$prefix/bin/sagebrand") && [ -f "$ran" ]'
check "the program runs in the player's folder" test "$(cat "$ran" 2>/dev/null)" = "$home/.local/share/sagebrand"
check "the player's table is a copy of share/sagebrand/skore.dat" \
    cmp -s "$source/skore.dat" "$home/.local/share/sagebrand/skore.dat"
page="$work/build/packaging/sagebrand.6"
for path in "$prefix/share/sagebrand/skore.dat" "$prefix/libexec/sagebrand/sagebrand"; do
    check "the manual page names $path" grep -qF "$path" "$page"
done

echo "$failures failed"
[ "$failures" -eq 0 ]
