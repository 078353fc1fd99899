# What the package tests read of the Debian machine they run on, sourced by them.
#   apt_release       prints "SUITE MIRROR": the release this machine's apt installs from and
#                     the mirror it has it from (deb822 .sources or one-line lists), so that the
#                     package is installed into a chroot of the release it was built on
#   hardening_skips   prints the hardening-check options that leave out what this machine's
#                     toolchain cannot give any program

apt_release() {
    local found
    found="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
        2>/dev/null | awk '
        # The first Debian entry for a release itself, not its -updates or -security.
        /^deb / { sub(/ \[[^]]*\]/, ""); if ($2 ~ /\/debian\/?$/ && $3 !~ /-/) { print $3, $2; exit } }
        /^URIs:/ { uri = $2 }
        /^Suites:/ && uri ~ /\/debian\/?$/ { for (i = 2; i <= NF; i++) if ($i !~ /-/) { print $i, uri; exit } }' ||
        true)"
    if [ -z "$found" ]; then
        found="$(. /etc/os-release && echo "${VERSION_CODENAME:-stable}") http://deb.debian.org/debian"
    fi
    echo "$found"
}

hardening_skips() {
    local skips=()
    # The linker marks a program for control-flow protection (CET) only when every object in it
    # is marked, the C library's start files among them; where those carry no marking (Debian 12
    # and 13), no program built here can have it, and the game's own objects are checked instead.
    if [ "$(uname -m)" != x86_64 ] ||
        ! readelf -n "$(gcc -print-file-name=Scrt1.o)" 2>/dev/null | grep -q "x86 feature: IBT, SHSTK"; then
        skips+=(--nocfprotection)
    fi
    # Branch protection is AArch64's; hardening-check looks for it on every processor where it
    # knows of it.
    if [ "$(uname -m)" != aarch64 ] && grep -q nobranchprotection "$(command -v hardening-check)"; then
        skips+=(--nobranchprotection)
    fi
    echo "${skips[*]}"
}
