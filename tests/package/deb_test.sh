#!/usr/bin/env bash
# The Debian package on this machine, as root: cpack -G DEB, apt-get install ./sagebrand_….deb,
# start the game the way the desktop menu does for a player who has never played, see its
# greeting and the player's copy of the high-score table, close it, apt-get remove. Whatever
# happens, the package is removed again at the end; one left by a stopped run is removed first.
#   deb_test.sh BUILD_DIR VERSION SKORE_DAT ARTIFACT_DIR
set -euo pipefail
build="$1" version="$2" supplied="$3" artifacts="$4"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/x_session.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package needs root"
    exit 77
fi
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -q -o DPkg::Lock::Timeout=120)

work="$(mktemp -d)"
game="" installed=""
cleanup() {
    set +e
    [ -n "$game" ] && kill "$game" 2>/dev/null
    stop_x
    if [ -n "$installed" ]; then
        echo "cleanup: removing the package"
        "${apt[@]}" remove sagebrand >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
is_installed() {
    [ "$(dpkg-query -W -f='${Status}' sagebrand 2>/dev/null || true)" = "install ok installed" ]
}

if is_installed; then
    echo "a sagebrand package is installed already (left by a stopped run?): removing it first"
    "${apt[@]}" remove sagebrand >/dev/null
fi

# Build the package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb="$work/pkg/sagebrand_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "cpack made no $deb" >&2; cat "$work/cpack.log"; exit 1; }
mkdir -p "$artifacts"
cp "$deb" "$artifacts/"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# The names alone: "libc6 (>= 2.34), fonts-liberation" -> "libc6 fonts-liberation".
read -r -a depends_names <<<"$(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$depends")"
depends_on() { [[ " ${depends_names[*]} " == *" $1 "* ]]; }
for package in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libstdc++6 libc6 fonts-liberation; do
    check "the package depends on $package" depends_on "$package"
done

# Install it (apt's own user must be able to read it).
chmod 755 "$work" "$work/pkg"
installed=yes
"${apt[@]}" install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
check "apt-get installed the package" is_installed
program=/usr/lib/sagebrand/sagebrand
entry=/usr/share/applications/sagebrand.desktop
check "desktop-file-validate accepts the installed entry" desktop-file-validate "$entry"
check "the supplied table is installed" cmp -s "$supplied" /usr/share/sagebrand/skore.dat
check "the icon is installed" test -f /usr/share/icons/hicolor/48x48/apps/sagebrand.png

# Every library the program loads directly comes from a package it depends on, and every
# package it depends on but the font gives it one.
owner_of() { # the package that holds a file, whichever of /lib and /usr/lib dpkg knows it by
    local file candidate
    for file in "$1" "$(readlink -f "$1")"; do
        for candidate in "$file" "/usr${file#/usr}" "${file#/usr}"; do
            dpkg -S "$candidate" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . && return 0
        done
    done
    return 0
}
needed_packages=()
while read -r soname; do
    # ldd: "soname => path (address)", or "path (address)" for the dynamic loader.
    path="$(ldd "$program" | awk -v so="$soname" '
        $1 == so && $2 == "=>" { print $3 }
        $2 ~ /^\(/ && $1 ~ ("/" so "$") { print $1 }')"
    owner=""
    [ -e "$path" ] && owner="$(owner_of "$path")"
    needed_packages+=("$owner")
    check "$soname (from ${owner:-no package}) is depended on" depends_on "${owner:-none}"
done < <(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
for package in "${depends_names[@]}"; do
    [ "$package" = fonts-liberation ] && continue
    check "$package is needed by the program" eval '[[ " ${needed_packages[*]} " == *" $package "* ]]'
done

# Start it as the menu does: the entry's Exec line, for a player with an empty home.
start_x 1920x1080
home="$work/home"
mkdir -p "$home"
command_line="$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[a-zA-Z]//g')"
(cd / && exec env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 \
    sh -c "exec $command_line") >"$work/game.log" 2>&1 &
game=$!
if greeting="$(wait_window "$game")"; then
    check "the greeting window appears" true
    folder="$home/.local/share/sagebrand"
    check "the running program is the installed one" test "$(readlink "/proc/$game/exe")" = "$program"
    check "it runs in the player's data folder" test "$(readlink "/proc/$game/cwd")" = "$folder"
    check "the player's folder got the supplied skore.dat" cmp -s "$supplied" "$folder/skore.dat"
    wm_class="$(xprop -id "$greeting" WM_CLASS)"
    wm_class="${wm_class##*, }"
    check "the window's class ($wm_class) is the entry's StartupWMClass" \
        grep -qx "StartupWMClass=${wm_class//\"/}" "$entry"
    icons="$(xprop -len 1000000 -id "$greeting" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')"
    check "the window carries the icon in all six sizes (has: ${icons:-none})" \
        test "$icons" = "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) Icon (128 x 128) Icon (256 x 256) "

    # Close it: Enter starts the game, Alt+F4 ends it.
    xdotool windowactivate --sync "$greeting" key Return
    field="$(wait_field "$game" 1920x1080 || true)"
    check "the field opens" test -n "$field"
    [ -n "$field" ] && xdotool windowactivate --sync "$field" key alt+F4
    if wait_gone "$game" 10; then
        if wait "$game"; then status=0; else status=$?; fi
        check "Alt+F4 ends the game, with status 0 (got $status)" test "$status" -eq 0
        game=""
    else
        check "Alt+F4 ends the game" false
    fi
else
    check "the greeting window appears" false
    cat "$work/game.log"
fi
stop_x

# Remove it again.
"${apt[@]}" remove sagebrand >"$work/apt.log" 2>&1 || cat "$work/apt.log"
check "apt-get removed the package" eval '! is_installed'
is_installed || installed=""
check "the launcher and the program are gone" eval '[ ! -e /usr/bin/sagebrand ] && [ ! -e /usr/lib/sagebrand ]'

echo "$failures failed"
[ "$failures" -eq 0 ]
