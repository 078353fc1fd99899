#!/usr/bin/env bash
# The Debian package on this machine, as root: cpack -G DEB, apt-get install ./sagebrand_….deb;
# the manual page and the software centres' catalogue; start the game as a player who has never
# played, once the way the desktop menu does and once from a shell, see its greeting and the
# player's copy of the high-score table, close it; apt-get remove, which must take every file of
# the package and leave the player's table. The player is the unprivileged user "nobody" with an
# empty home of its own. Whatever happens, the package is removed again at the end; one left by a
# stopped run is removed first.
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

# Minimal and container images often tell dpkg to leave manual pages out (path-exclude in
# /etc/dpkg/dpkg.cfg.d/). Then this install, and only this one, lets the game's page in; the
# system's configuration stays as it is.
page=/usr/share/man/man6/sagebrand.6.gz
page_excluded_by=""
while IFS= read -r rule; do # "file:path-exclude=pattern", in the order dpkg reads them
    pattern="$(sed -E 's/^[^:]*:path-(ex|in)clude[ =]+//' <<<"$rule")"
    # shellcheck disable=SC2053 # the pattern is a glob, as dpkg matches it
    [[ "$page" == $pattern ]] || continue
    case "$rule" in
    *:path-exclude*) page_excluded_by="$rule" ;;
    *) page_excluded_by="" ;;
    esac
done < <(grep -Hs -E '^path-(ex|in)clude' /etc/dpkg/dpkg.cfg.d/* /etc/dpkg/dpkg.cfg || true)
install_options=()
if [ -n "$page_excluded_by" ]; then
    echo "note: dpkg here drops manual pages on install ($page_excluded_by);" \
        "this install includes $page with --path-include, the configuration is left as it is"
    install_options=(-o "DPkg::Options::=--path-include=$page")
fi

# Install it (apt's own user must be able to read it).
chmod 755 "$work" "$work/pkg"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/*$' >"$work/files"
installed=yes
"${apt[@]}" "${install_options[@]}" install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
check "apt-get installed the package" is_installed
program=/usr/lib/games/sagebrand/sagebrand
metainfo=(/usr/share/metainfo/*sagebrand*.metainfo.xml)
id="$(basename "${metainfo[0]}" .metainfo.xml)"
entry="/usr/share/applications/$id.desktop"
check "desktop-file-validate accepts the installed entry $entry" desktop-file-validate "$entry"
check "the supplied table is installed" cmp -s "$supplied" /usr/share/games/sagebrand/skore.dat
check "the icon is installed" test -f /usr/share/icons/hicolor/48x48/apps/sagebrand.png

# The manual page, as man finds it.
check "man finds sagebrand(6) at $page" test "$(man -w 6 sagebrand 2>/dev/null)" = "$page"
MANWIDTH=80 man 6 sagebrand >"$work/man.txt" 2>&1 || true
check "man 6 sagebrand shows the page" eval 'head -n1 "$work/man.txt" | grep -q "^SAGEBRAND(6) " &&
    grep -q "sagebrand - shooting gallery with cartoon gunslingers" "$work/man.txt" &&
    grep -qx "EXIT STATUS" "$work/man.txt"'

# The software centres' catalogue knows the component.
appstreamcli get "$id" >"$work/appstream.txt" 2>&1 || true
check "appstreamcli get $id finds the game" \
    grep -qx "Identifier: $id \[desktop-application\]" "$work/appstream.txt"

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

# The player: not root, with an empty home, and the PATH a login gives (Debian's /etc/profile
# puts /usr/games on it for users other than root; a desktop session starts from a login too).
start_x 1920x1080
home="$work/home"
mkdir -p "$home"
chown nobody:nogroup "$home"
as_player() { # as_player COMMAND...: replaces the calling (sub)shell, so call it in one
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i HOME="$home" DISPLAY="$DISPLAY" LANG=C.UTF-8 "$@"
}
player_path="$(cd / && as_player sh -lc 'printf %s "$PATH"')"
echo "the player's PATH: $player_path"
folder="$home/.local/share/sagebrand"

play_once() { # play_once HOW COMMAND...: starts the game, sees the greeting and the field, Alt+F4
    local how="$1" greeting field status
    shift
    (cd / && "$@") >"$work/game.log" 2>&1 &
    game=$!
    if ! greeting="$(wait_window "$game")"; then
        check "$how: the greeting window appears" false
        cat "$work/game.log"
        return 0
    fi
    check "$how: the greeting window appears" true
    check "$how: the running program is the installed one" test "$(readlink "/proc/$game/exe")" = "$program"
    check "$how: it runs in the player's data folder" test "$(readlink "/proc/$game/cwd")" = "$folder"
    check "$how: the player's folder holds the supplied skore.dat" cmp -s "$supplied" "$folder/skore.dat"
    check "$how: the player owns that copy" test "$(stat -c %U "$folder/skore.dat")" = nobody
    wm_class="$(xprop -id "$greeting" WM_CLASS)"
    wm_class="${wm_class##*, }"
    check "$how: the window's class ($wm_class) is the entry's StartupWMClass" \
        grep -qx "StartupWMClass=${wm_class//\"/}" "$entry"
    icons="$(xprop -len 1000000 -id "$greeting" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')"
    check "$how: the window carries the icon in the sizes window managers draw (has: ${icons:-none})" \
        test "$icons" = "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) "

    # Close it: Enter starts the game, Alt+F4 ends it.
    xdotool windowactivate --sync "$greeting" key Return
    field="$(wait_field "$game" 1920x1080 || true)"
    check "$how: the field opens" test -n "$field"
    [ -n "$field" ] && xdotool windowactivate --sync "$field" key alt+F4
    if wait_gone "$game" 10; then
        if wait "$game"; then status=0; else status=$?; fi
        check "$how: Alt+F4 ends the game, with status 0 (got $status)" test "$status" -eq 0
        game=""
    else
        check "$how: Alt+F4 ends the game" false
    fi
}

# The menu runs the entry's Exec line (field codes dropped) in the session's environment.
command_line="$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[a-zA-Z]//g')"
play_once "menu entry (Exec=$command_line)" as_player PATH="$player_path" sh -c "exec $command_line"

check "from a shell, sagebrand is /usr/games/sagebrand" \
    test "$(cd / && as_player sh -lc 'command -v sagebrand')" = /usr/games/sagebrand
play_once "shell (sagebrand)" as_player sh -lc 'exec sagebrand'
stop_x

# Remove it again: no file of the package stays (a folder only where another package owns it
# too), and the player's table does.
cp "$folder/skore.dat" "$work/players-table" 2>/dev/null || true
"${apt[@]}" remove sagebrand >"$work/apt.log" 2>&1 || cat "$work/apt.log"
check "apt-get removed the package" eval '! is_installed'
is_installed || installed=""
left=()
while IFS= read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    left+=("$path")
done <"$work/files"
check "no file of the package's $(wc -l <"$work/files") is left (left: ${left[*]:-none})" test "${#left[@]}" -eq 0
check "the player's table stays as it was" cmp -s "$work/players-table" "$folder/skore.dat"
appstreamcli get "$id" >/dev/null 2>&1 && listed=yes || listed=no
check "the catalogue no longer lists $id" test "$listed" = no

echo "$failures failed"
[ "$failures" -eq 0 ]
