#!/usr/bin/env bash
# The installed files as a distribution checks them: appstreamcli (pedantic: any finding fails
# it), desktop-file-validate, and the names and facts the metadata, the desktop entry,
# debian/changelog and the program must agree on. Installs into a scratch folder only; lintian
# reads the Debian package in package_debian.
#   lint_test.sh BUILD_DIR SOURCE_DIR ARTIFACT_DIR
set -euo pipefail
build="$1" source="$2" artifacts="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/require.sh"
require cmake appstreamcli desktop-file-validate identify python3 dpkg-parsechangelog strings

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
mkdir -p "$artifacts"

# appstreamcli: on the metadata file alone, and on the tree, where it also reads the desktop
# entry the metadata launches. Pedantic findings count too; they do not change its status.
appstream_clean() { # appstream_clean LOG ARGS...
    local log="$1" status=0
    shift
    (cd "$root" && appstreamcli "$@") >"$log" 2>&1 || status=$?
    sed 's/^/    /' "$log"
    [ "$status" -eq 0 ] && ! grep -v "$older_appstream" "$log" | grep -q '^ *[EWIP]: ' &&
        grep -Eqx "$validated" "$log"
}
# The developer is written as AppStream 1.0 asks (<developer id>); an appstreamcli older than
# that (Debian 12's 0.16) does not know the tag yet, and says so: the one finding it may make.
older_appstream='^$' validated='✔ Validation was successful\.'
if [ "$(appstreamcli --version | sed -n 's/^AppStream version: \([0-9]*\)\..*/\1/p')" = 0 ]; then
    older_appstream='^ *I: [^ ]*:[0-9]*: unknown-tag developer$'
    validated='✔ Validation was successful(\.|: infos: 1)'
fi
shopt -s nullglob
metainfos=("$root"/usr/share/metainfo/*.metainfo.xml)
check "the package has one AppStream metainfo file (has ${#metainfos[@]})" test "${#metainfos[@]}" -eq 1
metainfo="${metainfos[0]:-/none}"
check "appstreamcli validate --pedantic --no-net: no finding" \
    appstream_clean "$work/validate.txt" validate --pedantic --no-net "usr/share/metainfo/${metainfo##*/}"
check "appstreamcli validate-tree --pedantic --no-net: no finding" \
    appstream_clean "$work/validate-tree.txt" validate-tree --pedantic --no-net .
cat "$work/validate.txt" "$work/validate-tree.txt" >"$artifacts/appstreamcli.txt"

# One id names the component, its metadata file, the desktop entry and what the program tells
# the desktop, so that a software centre and the window list find the same game.
declare -A meta # what the checks below read from the metainfo, one fact a key
while IFS=$'\t' read -r key value; do meta[$key]="$value"; done < <(python3 - "$metainfo" <<'PY'
import sys
import xml.etree.ElementTree as ET

LANG = "{http://www.w3.org/XML/1998/namespace}lang"
root = ET.parse(sys.argv[1]).getroot()

def text(path, **attributes):
    for element in root.findall(path):
        if all(element.get(LANG if k == "lang" else k) == v for k, v in attributes.items()):
            return " ".join("".join(element.itertext()).split())
    return ""

def attribute(path, name):
    element = root.find(path)
    return "" if element is None else element.get(name, "")

facts = {
    "id": text("id"),
    "launchable": text("launchable", type="desktop-id"),
    "binary": text("provides/binary"),
    "summary": text("summary", lang=None),
    "summary.sk": text("summary", lang="sk"),
    "description/p": text("description/p", lang=None),
    "description/p.sk": text("description/p", lang="sk"),
    "violence-cartoon": text("content_rating[@type='oars-1.1']/content_attribute", id="violence-cartoon"),
    "release": attribute("releases/release", "version") + " " + attribute("releases/release", "date"),
    "screenshot": text("screenshots/screenshot[@type='default']/image"),
    "screenshot.size": attribute("screenshots/screenshot[@type='default']/image", "width") + "x"
        + attribute("screenshots/screenshot[@type='default']/image", "height"),
}
for key, value in facts.items():
    print(f"{key}\t{value}")
PY
)
id="${meta[id]}"
echo "component id: $id"
check "the metainfo file is named after the id" test "${metainfo##*/}" = "$id.metainfo.xml"
entry="$root/usr/share/applications/$id.desktop"
check "the desktop entry is named after the id" test -f "$entry"
check "the component launches that desktop entry" test "${meta[launchable]}" = "$id.desktop"
check "desktop-file-validate accepts the entry" desktop-file-validate "$entry"
check "the program names the id to the desktop" \
    eval 'strings -a "$root/usr/lib/games/sagebrand/sagebrand" | grep -x "$id" >/dev/null'
check "the component provides the player's command, which is in /usr/games" \
    eval '[ "${meta[binary]}" = sagebrand ] && [ -x "$root/usr/games/sagebrand" ]'

# The texts in English and in Slovak, in the metadata and in the desktop entry.
for tag in summary 'description/p'; do
    check "the metainfo has a $tag in English" test -n "${meta[$tag]}"
    check "the metainfo has a $tag in Slovak" test -n "${meta[$tag.sk]}"
done
for key in 'Name\[sk\]' 'Comment\[sk\]' Keywords 'Keywords\[sk\]'; do
    check "the desktop entry has ${key//\\/}" grep -q "^$key=." "$entry"
done
check "the content rating says cartoon violence (${meta[violence-cartoon]:-none})" \
    eval '[[ "${meta[violence-cartoon]}" =~ ^(mild|moderate|intense)$ ]]'

# The release is debian/changelog's first entry (its version without Debian's revision); the
# screenshot's stated size is the size of the picture it names.
changelog="$source/debian/changelog"
release_date="$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F)"
version="$(dpkg-parsechangelog -l "$changelog" -S Version)"
version="${version%-*}"
check "the program says it is sagebrand $version" \
    eval 'strings -a "$root/usr/lib/games/sagebrand/sagebrand" | grep -x "sagebrand $version" >/dev/null'
check "the metainfo's release is version $version of $release_date" \
    test "${meta[release]}" = "$version $release_date"
check "the man page's date is the release's" \
    eval 'zcat "$root/usr/share/man/man6/sagebrand.6.gz" | grep "^\.TH SAGEBRAND 6 \"$release_date\"" >/dev/null'
check "the screenshot is the repository's docs/screenshot.png (${meta[screenshot]})" \
    eval '[[ "${meta[screenshot]}" == https://*/docs/screenshot.png ]]'
check "the screenshot's stated size (${meta[screenshot.size]}) is the picture's" \
    test "${meta[screenshot.size]}" = "$(identify -format '%wx%h' "$source/docs/screenshot.png")"

# The copyright file Debian reads names the licence as DEP-5 does (Expat) and carries LICENSE's
# text, a paragraph line " ." for each blank line.
licence_in_copyright() {
    sed -n '/^License: Expat$/,$p' "$source/debian/copyright" | sed -n '/^ Permission /,$p' |
        sed 's/^ //; s/^\.$//'
}
check "debian/copyright: License: Expat, with the text of LICENSE" \
    eval 'grep -qx "License: Expat" "$source/debian/copyright" &&
        diff <(sed -n "/^Permission /,\$p" "$source/LICENSE") <(licence_in_copyright)'

echo "$failures failed"
[ "$failures" -eq 0 ]
