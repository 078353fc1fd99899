#!/usr/bin/env bash
# cmake --install into a scratch prefix: the layout, the desktop entry, the icon sizes, and what
# the launcher does for a player (with a stand-in for the game that records where it ran).
#   install_test.sh BUILD_DIR SKORE_DAT
set -euo pipefail
build="$1" supplied="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/require.sh"
require cmake desktop-file-validate identify man

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
owner_writable() { (( 8#$(stat -c %a "$1") & 8#200 )); }
mode_is() { [ "$(stat -c %a "$1")" = "$2" ]; }
png_size() { [ "$(identify -format '%wx%h' "$1" 2>/dev/null)" = "$2" ]; }

# The layout: Debian's for games, under whatever prefix.
check "the launcher is games/sagebrand" test -x "$prefix/games/sagebrand"
check "nothing is in bin/" test ! -e "$prefix/bin"
check "the program is lib/games/sagebrand/sagebrand" test -x "$prefix/lib/games/sagebrand/sagebrand"
table="$prefix/share/games/sagebrand/skore.dat"
check "the supplied table is share/games/sagebrand/skore.dat" cmp -s "$supplied" "$table"
check "the supplied table is 0644: only its owner (root, in a system prefix) may rewrite it" \
    mode_is "$table" 644
entries=("$prefix"/share/applications/*.desktop)
check "there is one desktop entry (${entries[*]##*/})" test "${#entries[@]}" -eq 1
entry="${entries[0]}"
check "desktop-file-validate accepts the desktop entry" desktop-file-validate "$entry"
check "the entry starts the launcher" grep -qx 'Exec=sagebrand' "$entry"
check "the entry names the icon" grep -qx 'Icon=sagebrand' "$entry"
for size in 16 32 48 64 128 256; do
    check "the ${size}x$size icon is a ${size}x$size PNG" \
        png_size "$prefix/share/icons/hicolor/${size}x$size/apps/sagebrand.png" "${size}x$size"
done
check "the scalable icon is an SVG" grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/sagebrand.svg"
check "the metainfo is named after the desktop entry" \
    test -f "$prefix/share/metainfo/$(basename "$entry" .desktop).metainfo.xml"
page="$prefix/share/man/man6/sagebrand.6.gz"
check "the manual page sagebrand(6) reads as such" \
    eval 'MANWIDTH=80 man -l "$page" 2>/dev/null | grep -x "NAME" >/dev/null &&
        MANWIDTH=80 man -l "$page" | grep "sagebrand - shooting gallery" >/dev/null'
check "the manual page names the supplied table where this install puts it" \
    eval 'zcat "$page" | grep -F "$(sed -n "s/^CMAKE_INSTALL_PREFIX:PATH=//p" "$build/CMakeCache.txt")/share/games/sagebrand/skore.dat" >/dev/null'
# The copyright file, the changelog and the lintian override are the Debian package's.
check "Debian's own files are not installed (share/doc, share/lintian)" \
    eval '[ ! -e "$prefix/share/doc" ] && [ ! -e "$prefix/share/lintian" ]'

# The launcher, with the program replaced by a stand-in that writes down its folder and
# arguments.
ran="$work/ran"
cat >"$prefix/lib/games/sagebrand/sagebrand" <<STUB
#!/bin/sh
{ pwd; echo "\$*"; } >"$ran"
STUB
launch() { # launch HOME XDG_DATA_HOME|- ARGS...: runs the launcher from / in a clean environment
    local home="$1" xdg="$2"
    shift 2
    rm -f "$ran"
    (cd / && env -i PATH=/usr/bin:/bin HOME="$home" ${xdg:+XDG_DATA_HOME="$xdg"} \
        "$prefix/games/sagebrand" "$@")
}
ran_in() { [ -f "$ran" ] && [ "$(head -n1 "$ran")" = "$1" ]; }

home="$work/home"
folder="$home/.local/share/sagebrand"
check "first start: the launcher succeeds" launch "$home" "" -a b
check "first start: the game runs in ~/.local/share/sagebrand" ran_in "$folder"
check "first start: the game gets the launcher's arguments" grep -qx -- '-a b' "$ran"
check "first start: the supplied table is copied there" cmp -s "$supplied" "$folder/skore.dat"
check "first start: the player's copy is the player's to rewrite" owner_writable "$folder/skore.dat"

printf 'Mine,990\r\n' >"$folder/skore.dat"
check "second start: the launcher succeeds" launch "$home" ""
check "second start: the player's table is left as it is" grep -q '^Mine,990' "$folder/skore.dat"

home2="$work/home2" xdg="$work/xdg"
check "XDG_DATA_HOME set: the launcher succeeds" launch "$home2" "$xdg"
check "XDG_DATA_HOME set: the game runs in \$XDG_DATA_HOME/sagebrand" ran_in "$xdg/sagebrand"
check "XDG_DATA_HOME set: the table is copied there" cmp -s "$supplied" "$xdg/sagebrand/skore.dat"
check "XDG_DATA_HOME set: nothing is made under HOME" test ! -e "$home2"

check "XDG_DATA_HOME relative: the launcher succeeds" launch "$home2" "relative/data"
check "XDG_DATA_HOME relative: it is ignored for ~/.local/share" ran_in "$home2/.local/share/sagebrand"

touch "$work/a-file"
if launch "$home" "$work/a-file" 2>"$work/err"; then status=0; else status=$?; fi
check "folder cannot be made: the launcher fails" test "$status" -ne 0
check "folder cannot be made: the game does not run" test ! -e "$ran"
check "folder cannot be made: the error names the folder" \
    grep -qF "cannot make the folder for the high-score table: $work/a-file/sagebrand" "$work/err"

mkdir "$work/path"
ln -s "$prefix/games/sagebrand" "$work/path/sagebrand"
rm -f "$ran"
check "started through a link on PATH: the launcher finds the game" \
    env -i PATH="$work/path:/usr/bin:/bin" HOME="$home" sh -c 'cd / && sagebrand'
check "started through a link on PATH: the game runs in the player's folder" ran_in "$folder"

echo "$failures failed"
[ "$failures" -eq 0 ]
