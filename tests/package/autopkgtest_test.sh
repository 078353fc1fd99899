#!/usr/bin/env bash
# autopkgtest with the null runner on the package package_debian built, from its built source
# tree (WORK/first, so autopkgtest builds nothing): it installs the package and
# debian/tests/control's dependencies on this machine, runs the tests there as an unprivileged
# user made for it, and the package is purged again afterwards. Installing onto this
# machine is only done when asked for with SAGEBRAND_TEST_INSTALL=1 (scripts/test sets it, as
# root on a machine of its own); needs root.
#   autopkgtest_test.sh WORK_DIR
set -euo pipefail
work="$(realpath -m "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/require.sh"

require_root "installing the package"
require autopkgtest apt-get useradd python3
[ "${SAGEBRAND_TEST_INSTALL:-}" = 1 ] ||
    skip "autopkgtest's null runner installs the package on this machine: SAGEBRAND_TEST_INSTALL=1 allows it (scripts/test sets it)"
shopt -s nullglob
debs=("$work"/first/sagebrand_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -d "$work/first/sagebrand/debian/tests" ] ||
    skip "no package in $work/first: package_debian builds it"
if dpkg-query -W -f='${Status}' sagebrand 2>/dev/null | grep -q "install ok installed"; then
    skip "a sagebrand package is installed here already; it is not this test's to replace"
fi

# The player's home is in a folder every user may pass through to (/var/tmp is; the tree's own
# folders need not be).
player=sagebrand-player
homes="$(mktemp -d /var/tmp/sagebrand-player.XXXXXX)" ||
    { echo "the player needs a home, and no folder could be made in /var/tmp for it"; exit 1; }
chmod 755 "$homes"
useradd --system --user-group --create-home --home-dir "$homes/player" --shell /bin/bash "$player" 2>/dev/null ||
    id "$player" >/dev/null
cleanup() {
    set +e
    echo "cleanup: purging the package"
    DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 purge sagebrand >/dev/null 2>&1
    userdel --remove "$player" 2>/dev/null
    rm -rf "$homes"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# autopkgtest installs with dpkg itself, which fails at once while another apt or dpkg holds the
# lock (apt's own DPkg::Lock::Timeout does not reach it): such a run is tried again, three times
# in all, as an unattended upgrade or a second apt takes a few minutes at most.
wait_for_dpkg_lock() { # until the holder lets dpkg's front-end lock go, five minutes at most
    python3 - <<'PY' || true
import fcntl, signal
signal.alarm(300)
with open("/var/lib/dpkg/lock-frontend", "w") as lock:
    fcntl.lockf(lock, fcntl.LOCK_EX)  # taken and given back at once
PY
}
started=$SECONDS
for try in 1 2 3; do
    rm -rf "$work/autopkgtest"
    status=0
    autopkgtest --user="$player" --output-dir="$work/autopkgtest" \
        "${debs[0]}" "$work/first/sagebrand" -- null >"$work/autopkgtest.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] && grep -q "dpkg frontend lock was locked by another process" "$work/autopkgtest.log" || break
    echo "try $try: another process held dpkg's lock"
    wait_for_dpkg_lock
done
grep -E '^(greeting-and-field|manual-page|metainfo) +(PASS|FAIL|SKIP)|^ok: |^FAILED: |man 6 sagebrand:' \
    "$work/autopkgtest.log" || true
echo "time: autopkgtest took $((SECONDS - started)) s"
if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/autopkgtest.log"
    echo "autopkgtest failed with status $status"
    exit 1
fi
