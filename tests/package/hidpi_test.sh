#!/usr/bin/env bash
# High-density screens: plays the first moments at QT_SCALE_FACTOR 1 on a 1920x1080 screen and
# at 2 on a 3840x2160 one, so that both fields are 1920x1080 logical, screenshots each with
# gunslinger 1 on screen, and lets hidpi_probe compare how sharp the two are drawn.
#   hidpi_test.sh PROGRAM PROBE SKORE_DAT ARTIFACT_DIR
# The screenshots are kept as ARTIFACT_DIR/scale1.png and scale2.png.
set -euo pipefail
program="$1" probe="$2" table="$3" artifacts="$4"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/require.sh"
. "$here/x_session.sh"
require Xvfb openbox xdotool xwininfo import convert

work="$(mktemp -d)"
game=""
cleanup() {
    set +e
    [ -n "$game" ] && { kill -CONT "$game"; kill "$game"; } 2>/dev/null
    stop_x
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
mkdir -p "$artifacts"
rm -f "$artifacts"/scale[12].png

shoot() {
    local scale="$1" width=$((1920 * $1)) height=$((1080 * $1))
    start_x "${width}x${height}"
    mkdir -p "$work/$scale"
    cp "$table" "$work/$scale/skore.dat"
    (cd "$work/$scale" &&
        exec env -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR -u QT_FONT_DPI \
            QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" "$program") >"$work/$scale/log" 2>&1 &
    game=$!

    local greeting deadline
    greeting="$(wait_window "$game")"
    xdotool windowactivate --sync "$greeting" key Return
    # The field fills the screen: 1920x1080 logical at either scale.
    wait_field "$game" "${width}x${height}" >/dev/null
    echo "scale $scale: the field is ${width}x${height} device pixels"

    # Gunslinger 1 walks right for two seconds of the game's time. Freeze the game for each
    # screenshot, until one shows it drawn: the first paint of the photograph may take a few
    # seconds on a busy machine, and the game's clock stands still meanwhile.
    deadline=$((SECONDS + 30))
    while :; do
        kill -STOP "$game"
        import -window root "$work/scale$scale.ppm"
        kill -CONT "$game"
        "$probe" find "$work/scale$scale.ppm" "$scale" && break
        [ "$SECONDS" -lt "$deadline" ] || {
            convert "$work/scale$scale.ppm" "$artifacts/scale$scale.png"
            echo "scale $scale: gunslinger 1 never showed (last screenshot: $artifacts/scale$scale.png)" >&2
            return 1
        }
    done
    convert "$work/scale$scale.ppm" "$artifacts/scale$scale.png"
    kill "$game"
    wait_gone "$game" || { echo "scale $scale: the game did not end" >&2; return 1; }
    game=""
    stop_x
}

shoot 1
shoot 2
echo "screenshots: $artifacts/scale1.png $artifacts/scale2.png"
"$probe" compare "$artifacts/scale1.png" "$artifacts/scale2.png"
