#!/usr/bin/env bash
# The Debian package as a distribution builds and checks it, from debian/ in the tree:
#   1. dpkg-buildpackage -b as an unprivileged user made for it, in a namespace without network,
#      with no X server, X tool or lintian on its PATH (a build daemon's view), tests included;
#   2. lintian --pedantic -I on the .changes: no finding (the reasoned overrides still used);
#   3. hardening-check on the program: every protection there;
#   4. a second build from another folder, made later, with nocheck: the same .deb files, byte
#      for byte;
#   5. piuparts: install and purge in a minimal chroot of this machine's release, from its mirror.
# The chroot and the second build are started at once, beside the first build; lintian,
# hardening-check and piuparts go side by side once the first build is there. The builds run
# in a folder of the builder's own under /var/tmp, which it can reach wherever the tree stands
# (a clone in a home or a mktemp -d folder is closed to other users). The first build's packages
# and source copy are then moved to WORK/first for package_autopkgtest. The chroot's tarball
# is kept in WORK/chroot, so a second run reuses it. Needs root (the user, the namespace, the
# chroot); installs nothing on this machine.
#   debian_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source="$(realpath "$1")" work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/require.sh"
. "$here/machine.sh"

require_root "building as another user in a namespace of its own, and the chroot,"
require dpkg-buildpackage dpkg-checkbuilddeps dh lintian hardening-check unshare setpriv useradd file \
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
mkdir -p "$work/second" "$work/chroot"

# The builder: a user of its own, with nothing but an empty home, working in a folder of its own
# that every user may pass through to (/var/tmp is; the tree's own folders need not be).
builder=sagebrand-builder
stage="$(mktemp -d /var/tmp/sagebrand-package.XXXXXX)" ||
    { echo "FAILED: the builder needs a folder of its own, and none could be made in /var/tmp"; exit 1; }
useradd --system --user-group --home-dir "$stage/home" --shell /usr/sbin/nologin "$builder" 2>/dev/null ||
    id "$builder" >/dev/null
# debootstrap cannot make a chroot in a folder whose path has a space, so the chroot and
# piuparts work in a folder of root's own under /var/tmp too; only the tarball is kept in WORK.
chroots="$(mktemp -d /var/tmp/sagebrand-chroot.XXXXXX)" ||
    { echo "FAILED: debootstrap and piuparts need a folder, and none could be made in /var/tmp"; exit 1; }
background=()
cleanup() {
    set +e
    [ "${#background[@]}" -eq 0 ] || kill "${background[@]}" 2>/dev/null
    wait
    # The first build's log and tests' list stay for whoever reads a failure, and its packages
    # and built tree for package_autopkgtest.
    [ ! -d "$stage/first" ] || mv "$stage/first" "$work/first"
    rm -rf "$stage" "$chroots"
    userdel "$builder" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM
mkdir -p "$stage/home" "$stage/first" "$stage/second"
chown "$builder:" "$stage" "$stage/home"

# Its PATH: every program of the system but the X servers, the X tools and lintian, which a
# build daemon does not have; the tests they would run must skip.
not_on_builders_path='^(X|Xorg|Xvfb|Xwayland|xvfb-run|weston.*|openbox.*|xdotool|xwininfo|xprop|xauth|xdpyinfo|import|convert|identify|magick.*|tesseract|appstreamcli|desktop-file-validate|lintian.*)$'
mkdir "$stage/path"
for folder in /usr/local/bin /usr/bin /bin /usr/sbin /sbin; do
    [ -d "$folder" ] && [ ! -L "$folder" ] || continue
    for program in "$folder"/*; do
        name="${program##*/}"
        [[ "$name" =~ $not_on_builders_path ]] || [ -e "$stage/path/$name" ] ||
            ln -s "$program" "$stage/path/$name"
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
        env -i HOME="$stage/home" PATH="$stage/path" LANG=C.UTF-8 ${DEB_BUILD_OPTIONS:+DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS"} \
        ${DEB_BUILD_PROFILES:+DEB_BUILD_PROFILES="$DEB_BUILD_PROFILES"} \
        sh -c 'cd "$1" && shift && exec "$@"' sh "$folder" "$@"
}
build() { # build FOLDER LOG OPTIONS PROFILES NICENESS: dpkg-buildpackage -b there
    if DEB_BUILD_OPTIONS="$3" DEB_BUILD_PROFILES="$4" \
        as_builder "$1" nice -n "$5" dpkg-buildpackage -b -us -uc >"$2" 2>&1; then
        return 0
    fi
    tail -n 150 "$2"
    return 1
}
# Each part that goes on beside another prints into a file of its own and its checks' failures
# are counted from it; the files are shown one after the other, in the order of the steps.
parts=()
part() { # part NAME FUNCTION: runs FUNCTION in the background, its output in $stage/NAME.out
    "$2" >"$stage/$1.out" 2>&1 &
    background+=($!)
    parts+=("$1:$!")
}
finish() { # finish NAME...: waits for the parts named, shows what they printed, counts failures
    local name entry pid
    for name; do
        for entry in "${parts[@]}"; do
            [ "${entry%%:*}" = "$name" ] || continue
            pid="${entry#*:}"
            wait "$pid" || true
            cat "$stage/$name.out"
            failures=$((failures + $(grep -c '^FAILED: ' "$stage/$name.out" || true)))
        done
    done
}

# The chroot piuparts installs into: the release this machine runs, from the mirror its apt uses.
read -r release mirror < <(apt_release)
tarball="$work/chroot/$release-minbase.tar.gz"
base="$chroots/$release-minbase.tar.gz"
# A snapshot of a release whose Release file has expired is read as this machine's apt reads it.
valid_until=()
apt-config dump | grep -q '^Acquire::Check-Valid-Until "false";' && valid_until=(--no-check-valid-until)
make_chroot() {
    local started=$SECONDS
    echo "--- the chroot for piuparts, from $mirror"
    if [ ! -s "$tarball" ]; then
        if debootstrap --variant=minbase "$release" "$chroots/root" "$mirror" >"$work/chroot/debootstrap.log" 2>&1 &&
            tar -C "$chroots/root" -czf "$base" . && cp "$base" "$tarball.part" && mv "$tarball.part" "$tarball"; then
            echo "made $tarball ($(du -h "$tarball" | cut -f1)) in $((SECONDS - started)) s"
        else
            tail -n 30 "$work/chroot/debootstrap.log"
        fi
        rm -rf "$chroots/root"
    else
        echo "reusing $tarball"
        cp "$tarball" "$base"
    fi
    check "debootstrap made the minimal $release chroot" test -s "$base"
}
# The second build gives way to the first, which everything after it waits for.
second_build() {
    local started=$SECONDS
    echo "--- second build: another folder, later, nocheck"
    check "dpkg-buildpackage -b succeeds in another folder" \
        build "$(echo "$stage"/second/elsewhere/sagebrand-*)" "$work/second/build.log" \
        "nocheck parallel=$jobs" nocheck 10
    echo "time: the second build took $((SECONDS - started)) s"
}

step "first build: dpkg-buildpackage -b, with the tests, as $builder without network or X"
part chroot make_chroot
copy_sources "$stage/first/sagebrand"
# Later than the first's copy, and from another folder: the packages must not tell.
copy_sources "$stage/second/elsewhere/sagebrand-$RANDOM"
part second second_build
check "the builder can read its copy of the sources in $stage" \
    as_builder "$stage/first/sagebrand" test -r debian/rules
check "the builder has no X server, no xdotool, no lintian on its PATH" \
    eval '! as_builder / sh -c "command -v Xvfb || command -v xdotool || command -v lintian"'
check "the builder has no network but the loopback" \
    eval '[ "$(as_builder / cat /proc/net/dev | grep -c ":")" -le 1 ]'
check "dpkg-buildpackage -b succeeds, tests included" \
    build "$stage/first/sagebrand" "$stage/first/build.log" "parallel=$jobs" "" 0
# What the tests did in that build: each one passed, or skipped for what the builder lacks.
grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$stage/first/build.log" | sed -E 's/ +/ /g; s/^ //' >"$stage/first/tests.txt" || true
summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$stage/first/build.log" || true)"
echo "the build's tests: ${summary:-no summary}, $(grep -c '\*\*\*Skipped' "$stage/first/tests.txt" || true) skipped:"
grep '\*\*\*Skipped' "$stage/first/tests.txt" | sed -E 's/^[0-9/]+ Test #[0-9]+: ([^ ]+).*/    \1/' || true
check "the build ran its tests and none failed" \
    eval '[[ "$summary" =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ [1-9] ]]'
changes=("$stage"/first/sagebrand_*.changes)
debs=("$stage"/first/*.deb)
check "the build made a .changes and two packages, the game and its debug symbols (${debs[*]##*/})" \
    eval '[ -f "${changes[0]}" ] && [ "${#debs[@]}" -eq 2 ] && [ -f "$stage"/first/sagebrand-dbgsym_*.deb ]'
if [ ! -f "${changes[0]}" ]; then
    finish second chroot
    echo "$failures failed"
    exit 1
fi
game_deb="$(ls "$stage"/first/sagebrand_*.deb)"

lint_and_hardening() {
    echo "--- lintian --pedantic -I --fail-on error,warning on ${changes[0]##*/}"
    # As the builder: lintian warns when it runs as root. Overridden findings are listed in a
    # second run; with --show-overrides, lintian 2.116 counts them towards --fail-on.
    lint() { # lint LOG ARGS...
        local log="$1" status=0
        shift
        (cd / && setpriv --reuid="$builder" --regid="$builder" --clear-groups env -i HOME="$stage/home" \
            PATH=/usr/bin:/bin LANG=C.UTF-8 lintian "$@" "${changes[0]}") >"$log" 2>&1 || status=$?
        sed 's/^/    /' "$log"
        return "$status"
    }
    # The override of national-encoding is in the package only where file(1) calls the table
    # text, as lintian then does (debian/rules): used where it is there, never reported unused.
    table_type="$(dpkg-deb --fsys-tarfile "$game_deb" | tar -xOf - ./usr/share/games/sagebrand/skore.dat | file -b -)"
    overridden=('initial-upload-closes-no-bugs')
    [[ "$table_type" != *text ]] || overridden+=('national-encoding \[usr/share/games/sagebrand/skore.dat\]')
    check "lintian finds nothing (skore.dat is $table_type to file(1))" eval 'lint "$work/lintian.txt" --pedantic -I --fail-on error,warning &&
        ! grep -Eq "^[EWIPX]: " "$work/lintian.txt"'
    lint "$work/lintian-overrides.txt" --pedantic -I --show-overrides || true
    for tag in "${overridden[@]}"; do
        check "the override of ${tag%% *} is still needed (lintian used it)" \
            grep -Eq "^O: sagebrand: $tag" "$work/lintian-overrides.txt"
    done

    echo "--- hardening-check on the program"
    mkdir "$work/unpacked"
    dpkg-deb -x "$game_deb" "$work/unpacked"
    program="$work/unpacked/usr/lib/games/sagebrand/sagebrand"
    hardening-check "$program" >"$work/hardening.txt" 2>&1 || true
    sed 's/^/    /' "$work/hardening.txt"
    # Where the C library's start files carry no CET marking, the linker leaves it off every
    # program built here; the game's own objects must all have it (below).
    skips="$(hardening_skips)"
    check "hardening-check${skips:+ $skips}: every protection this toolchain can give" \
        hardening-check --quiet $skips "$program"
    check "hardening-check: stack clash protection yes, or no frame that needs it" \
        grep -Eq "Stack clash protection: (yes|unknown, no -fstack-clash-protection instructions found)" "$work/hardening.txt"
    grep -E '"command"' "$stage"/first/sagebrand/obj-*/compile_commands.json >"$work/compiles.txt"
    check "every compile of the build had -fstack-clash-protection and -fcf-protection" \
        eval '[ -s "$work/compiles.txt" ] && ! grep -v -e "-fstack-clash-protection.*-fcf-protection" \
            -e "-fcf-protection.*-fstack-clash-protection" "$work/compiles.txt" >/dev/null'
    unmarked="$(find "$stage"/first/sagebrand/obj-* -name '*.o' -exec sh -c \
        'for o; do readelf -n "$o" | grep -q "x86 feature: IBT, SHSTK" || echo "$o"; done' sh {} + | head -n 5)"
    check "every object of the game is marked for CET (IBT, SHSTK) (unmarked: ${unmarked:-none})" test -z "$unmarked"
    build_id="$(readelf -n "$program" | sed -n 's/^ *Build ID: //p')"
    dpkg-deb -c "$stage"/first/sagebrand-dbgsym_*.deb >"$work/dbgsym.txt"
    check "the debug symbols package holds the program's (build id $build_id)" \
        grep -q "usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug$" "$work/dbgsym.txt"
    check "the program is stripped" eval '[ "$(readelf -S "$program" | grep -c "\.debug_info")" -eq 0 ]'
}
install_and_purge() {
    echo "--- piuparts: install and purge in a $release chroot"
    [ -s "$base" ] || return 0
    check "piuparts installs and purges the package and leaves nothing behind" \
        eval 'piuparts --basetgz="$base" --distribution="$release" --mirror="$mirror main" "${valid_until[@]}" \
            --no-upgrade-test --tmpdir="$chroots" "$game_deb" >"$work/piuparts.log" 2>&1'
    grep -E "^[0-9ms.]+ (INFO: (piuparts version|Installation|PASS|FAIL)|ERROR|FAIL)" "$work/piuparts.log" |
        sed 's/^/    /' || true
}

step "lintian, hardening-check and piuparts, side by side"
part lint lint_and_hardening
finish chroot
part piuparts install_and_purge
finish lint piuparts

step "the second build's packages against the first's"
finish second
for deb in "${debs[@]}"; do
    twin="$(echo "$stage"/second/elsewhere)/${deb##*/}"
    if cmp -s "$deb" "$twin"; then
        check "${deb##*/} is the same byte for byte" true
    else
        check "${deb##*/} is the same byte for byte" false
        for d in "$deb" "$twin"; do
            dpkg-deb --fsys-tarfile "$d" 2>/dev/null | tar -tv >"$work/second/${d##*/}.$([ "$d" = "$deb" ] && echo first || echo second).list" || true
        done
        diff "$work/second/${deb##*/}.first.list" "$work/second/${deb##*/}.second.list" | head -n 20 || true
    fi
done
step "done"

echo "$failures failed"
[ "$failures" -eq 0 ]
