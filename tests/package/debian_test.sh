#!/usr/bin/env bash
# The Debian package as a distribution builds and checks it, from debian/ in the tree:
#   1. dpkg-buildpackage -b as an unprivileged user made for it, in a namespace without network,
#      with no X server, X tool or lintian on its PATH (a build daemon's view), tests included;
#   2. lintian --pedantic -I on the .changes: no finding (the reasoned overrides still used);
#   3. hardening-check on the program: every protection there;
#   4. a second build from another folder, made later, with nocheck: the same .deb files, byte
#      for byte;
#   5. piuparts: install and purge in a minimal Debian 12 chroot from Debian's mirror.
# The first build's packages and source copy stay in WORK/first for package_autopkgtest. The
# chroot's tarball stays in WORK/chroot, so a second run reuses it. Needs root (the user, the
# namespace, the chroot); installs nothing on this machine.
#   debian_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source="$(realpath "$1")" work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/require.sh"

require_root "building as another user in a namespace of its own, and the chroot,"
require dpkg-buildpackage dpkg-checkbuilddeps dh lintian hardening-check unshare setpriv useradd \
    debootstrap piuparts
(cd "$source" && dpkg-checkbuilddeps) >/dev/null 2>&1 ||
    skip "the build dependencies are not all installed: $(cd "$source" && dpkg-checkbuilddeps 2>&1 || true)"

failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
step_started=$SECONDS
step() { # step NAME: says how long the step before took and starts the next
    [ -z "${step_name:-}" ] || echo "time: $step_name took $((SECONDS - step_started)) s"
    step_name="$1" step_started=$SECONDS
    echo "--- $1"
}

mkdir -p "$work"
work="$(realpath "$work")"
rm -rf "$work/first" "$work/second" "$work/home" "$work/path" "$work/unpacked"
mkdir -p "$work/first" "$work/second" "$work/chroot"

# The builder: a user of its own, with nothing but an empty home.
builder=sagebrand-builder
useradd --system --user-group --home-dir "$work/home" --shell /usr/sbin/nologin "$builder" 2>/dev/null ||
    id "$builder" >/dev/null
cleanup() {
    set +e
    userdel "$builder" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM
mkdir -p "$work/home"
chown "$builder:" "$work/home"

# Its PATH: every program of the system but the X servers, the X tools and lintian, which a
# build daemon does not have; the tests they would run must skip.
not_on_builders_path='^(X|Xorg|Xvfb|Xwayland|xvfb-run|weston.*|openbox.*|xdotool|xwininfo|xprop|xauth|xdpyinfo|import|convert|identify|magick.*|tesseract|appstreamcli|desktop-file-validate|lintian.*)$'
mkdir "$work/path"
for folder in /usr/local/bin /usr/bin /bin /usr/sbin /sbin; do
    [ -d "$folder" ] && [ ! -L "$folder" ] || continue
    for program in "$folder"/*; do
        name="${program##*/}"
        [[ "$name" =~ $not_on_builders_path ]] || [ -e "$work/path/$name" ] ||
            ln -s "$program" "$work/path/$name"
    done
done

copy_sources() { # copy_sources FOLDER: as a checkout has them, every file as new as the copy
    "$source/scripts/package" --copy "$1"
    chown -R "$builder:" "$(dirname "$1")"
}

jobs="$(nproc)"
as_builder() { # as_builder FOLDER COMMAND...: in FOLDER, without network, as the builder
    local folder="$1"
    shift
    unshare --net -- setpriv --reuid="$builder" --regid="$builder" --clear-groups \
        env -i HOME="$work/home" PATH="$work/path" LANG=C.UTF-8 ${DEB_BUILD_OPTIONS:+DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS"} \
        ${DEB_BUILD_PROFILES:+DEB_BUILD_PROFILES="$DEB_BUILD_PROFILES"} \
        sh -c 'cd "$1" && shift && exec "$@"' sh "$folder" "$@"
}
build() { # build FOLDER LOG: dpkg-buildpackage -b there
    if DEB_BUILD_OPTIONS="$options" DEB_BUILD_PROFILES="$profiles" \
        as_builder "$1" dpkg-buildpackage -b -us -uc >"$2" 2>&1; then
        return 0
    fi
    tail -n 150 "$2"
    return 1
}

step "first build: dpkg-buildpackage -b, with the tests, as $builder without network or X"
copy_sources "$work/first/sagebrand"
check "the builder has no X server, no xdotool, no lintian on its PATH" \
    eval '! as_builder / sh -c "command -v Xvfb || command -v xdotool || command -v lintian"'
check "the builder has no network but the loopback" \
    eval '[ "$(as_builder / cat /proc/net/dev | grep -c ":")" -le 1 ]'
options="parallel=$jobs" profiles=""
check "dpkg-buildpackage -b succeeds, tests included" build "$work/first/sagebrand" "$work/first/build.log"
# What the tests did in that build: each one passed, or skipped for what the builder lacks.
grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$work/first/build.log" | sed -E 's/ +/ /g; s/^ //' >"$work/first/tests.txt" || true
summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$work/first/build.log" || true)"
echo "the build's tests: ${summary:-no summary}, $(grep -c '\*\*\*Skipped' "$work/first/tests.txt" || true) skipped:"
grep '\*\*\*Skipped' "$work/first/tests.txt" | sed -E 's/^[0-9/]+ Test #[0-9]+: ([^ ]+).*/    \1/' || true
check "the build ran its tests and none failed" \
    eval '[[ "$summary" =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ [1-9] ]]'
changes=("$work"/first/sagebrand_*.changes)
debs=("$work"/first/*.deb)
check "the build made a .changes and two packages, the game and its debug symbols (${debs[*]##*/})" \
    eval '[ -f "${changes[0]}" ] && [ "${#debs[@]}" -eq 2 ] && [ -f "$work"/first/sagebrand-dbgsym_*.deb ]'
[ -f "${changes[0]}" ] || { echo "$failures failed"; exit 1; }
game_deb="$(ls "$work"/first/sagebrand_*.deb)"

step "lintian --pedantic -I --fail-on error,warning on ${changes[0]##*/}"
# As the builder: lintian warns when it runs as root. Overridden findings are listed in a second
# run; with --show-overrides, lintian 2.116 counts them towards --fail-on.
lint() { # lint LOG ARGS...
    local log="$1" status=0
    shift
    setpriv --reuid="$builder" --regid="$builder" --clear-groups env -i HOME="$work/home" \
        PATH=/usr/bin:/bin LANG=C.UTF-8 lintian "$@" "${changes[0]}" >"$log" 2>&1 || status=$?
    sed 's/^/    /' "$log"
    return "$status"
}
check "lintian finds nothing" eval 'lint "$work/lintian.txt" --pedantic -I --fail-on error,warning &&
    ! grep -Eq "^[EWIPX]: " "$work/lintian.txt"'
lint "$work/lintian-overrides.txt" --pedantic -I --show-overrides || true
for tag in 'initial-upload-closes-no-bugs' 'national-encoding \[usr/share/games/sagebrand/skore.dat\]'; do
    check "the override of ${tag%% *} is still needed (lintian used it)" \
        grep -Eq "^O: sagebrand: $tag" "$work/lintian-overrides.txt"
done

step "hardening-check on the program"
mkdir "$work/unpacked"
dpkg-deb -x "$game_deb" "$work/unpacked"
program="$work/unpacked/usr/lib/games/sagebrand/sagebrand"
hardening-check "$program" >"$work/hardening.txt" 2>&1 || true
sed 's/^/    /' "$work/hardening.txt"
# Debian 12's C library start files (Scrt1.o, crti.o, crtn.o) carry no CET marking, so the
# linker leaves it off every program built there; the game's own objects must all have it.
check "hardening-check: PIE, stack protector, fortify, RELRO, immediate binding" \
    hardening-check --quiet --nocfprotection "$program"
check "hardening-check: stack clash protection yes, or no frame that needs it" \
    grep -Eq "Stack clash protection: (yes|unknown, no -fstack-clash-protection instructions found)" "$work/hardening.txt"
grep -E '"command"' "$work"/first/sagebrand/obj-*/compile_commands.json >"$work/compiles.txt"
check "every compile of the build had -fstack-clash-protection and -fcf-protection" \
    eval '[ -s "$work/compiles.txt" ] && ! grep -v -e "-fstack-clash-protection.*-fcf-protection" \
        -e "-fcf-protection.*-fstack-clash-protection" "$work/compiles.txt" >/dev/null'
unmarked="$(find "$work"/first/sagebrand/obj-* -name '*.o' -exec sh -c \
    'for o; do readelf -n "$o" | grep -q "x86 feature: IBT, SHSTK" || echo "$o"; done' sh {} + | head -n 5)"
check "every object of the game is marked for CET (IBT, SHSTK) (unmarked: ${unmarked:-none})" test -z "$unmarked"
build_id="$(readelf -n "$program" | sed -n 's/^ *Build ID: //p')"
dpkg-deb -c "$work"/first/sagebrand-dbgsym_*.deb >"$work/dbgsym.txt"
check "the debug symbols package holds the program's (build id $build_id)" \
    grep -q "usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug$" "$work/dbgsym.txt"
check "the program is stripped" eval '[ "$(readelf -S "$program" | grep -c "\.debug_info")" -eq 0 ]'

step "second build: another folder, later, nocheck"
copy_sources "$work/second/elsewhere/sagebrand-$RANDOM"
options="nocheck parallel=$jobs" profiles="nocheck"
check "dpkg-buildpackage -b succeeds in $work/second" \
    build "$(echo "$work"/second/elsewhere/sagebrand-*)" "$work/second/build.log"
for deb in "${debs[@]}"; do
    twin="$work/second/elsewhere/${deb##*/}"
    if cmp -s "$deb" "$twin"; then
        check "${deb##*/} is the same byte for byte" true
    else
        check "${deb##*/} is the same byte for byte" false
        for d in "$deb" "$twin"; do
            dpkg-deb --fsys-tarfile "$d" 2>/dev/null | tar -tv >"$d.list" || true
        done
        diff "$deb.list" "$twin.list" | head -n 20 || true
    fi
done

step "piuparts: install and purge in a Debian 12 chroot"
# The mirror this machine's apt uses for Debian 12 (deb822 .sources or one-line lists).
mirror="$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
    /^URIs:/ { uri = $2 } /^Suites:/ && / bookworm( |$)/ && uri ~ /debian$/ { print uri; exit }')"
[ -n "$mirror" ] || mirror="$(grep -hsE '^deb .* bookworm main' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
    awk '$2 ~ /debian$/ { print $2; exit }')"
mirror="${mirror:-http://deb.debian.org/debian}"
echo "mirror: $mirror"
tarball="$work/chroot/bookworm-minbase.tar.gz"
if [ ! -s "$tarball" ]; then
    rm -rf "$work/chroot/root"
    if debootstrap --variant=minbase bookworm "$work/chroot/root" "$mirror" >"$work/chroot/debootstrap.log" 2>&1 &&
        tar -C "$work/chroot/root" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"; then
        echo "made $tarball ($(du -h "$tarball" | cut -f1)) in $((SECONDS - step_started)) s"
    else
        tail -n 30 "$work/chroot/debootstrap.log"
    fi
    rm -rf "$work/chroot/root"
else
    echo "reusing $tarball"
fi
check "debootstrap made the minimal Debian 12 chroot" test -s "$tarball"
if [ -s "$tarball" ]; then
    check "piuparts installs and purges the package and leaves nothing behind" \
        eval 'piuparts --basetgz="$tarball" --distribution=bookworm --mirror="$mirror main" \
            --no-upgrade-test --tmpdir="$work/chroot" "$game_deb" >"$work/piuparts.log" 2>&1'
    grep -E "^[0-9ms.]+ (INFO: (piuparts version|Installation|PASS|FAIL)|ERROR|FAIL)" "$work/piuparts.log" |
        sed 's/^/    /' || true
fi
step "done"

echo "$failures failed"
[ "$failures" -eq 0 ]
