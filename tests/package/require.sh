# What the package tests need of the machine, sourced by them: without it the test is skipped
# (status 77, the tests' SKIP_RETURN_CODE) with the reason, as on a build machine that has no
# X server, no lintian or no root.
#   require TOOL...     skips unless every TOOL is on the PATH
#   require_root WHY    skips unless running as root
#   skip REASON         skips

skip() {
    echo "skipped: $*"
    exit 77
}

require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps installs it)"
    done
}

require_root() {
    [ "$(id -u)" -eq 0 ] || skip "$1 needs root"
}
