#!/usr/bin/env bash
# The program as this build made it (scripts/build's, which scripts/play runs): hardening-check
# finds it position independent, with the stack protector, fortified functions, read-only
# relocations bound at start; stack clash protection wherever a frame needs it. Control-flow
# (CET) marking is checked on the program where the C library's start files carry it, and on
# every object the build compiled in any case: where they carry none (Debian 12 and 13), the
# linker leaves it off every program linked there.
#   hardening_test.sh PROGRAM
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/require.sh"
. "$here/machine.sh"
require hardening-check readelf python3

report="$(hardening-check "$program" || true)"
echo "$report"
failures=0
skips="$(hardening_skips)"
hardening-check --quiet $skips "$program" || { echo "FAILED: hardening-check $skips"; failures=1; }
if ! grep -Eq "Stack clash protection: (yes|unknown, no -fstack-clash-protection instructions found)" <<<"$report"; then
    echo "FAILED: stack clash protection"
    failures=$((failures + 1))
fi
# The objects the build compiled, as its compile_commands.json lists them (each one's path is
# relative to the folder its command ran in).
build="$(dirname "$program")"
objects() {
    python3 - "$build/compile_commands.json" <<'PY'
import json, os, shlex, sys
for entry in json.load(open(sys.argv[1])):
    words = shlex.split(entry["command"])
    print(os.path.join(entry["directory"], words[words.index("-o") + 1]))
PY
}
unmarked="$(objects | xargs -d '\n' sh -c 'for o; do readelf -n "$o" | grep -q "x86 feature: IBT, SHSTK" || echo "$o"; done' sh)"
if [ "$(uname -m)" = x86_64 ] && [ -n "$unmarked" ]; then
    echo "FAILED: objects of the program without CET marking: $unmarked"
    failures=$((failures + 1))
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
