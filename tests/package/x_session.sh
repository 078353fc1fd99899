# A virtual X screen with a window manager for the package and high-density tests, and the game's
# windows on it; sourced by bash scripts (set -euo pipefail is fine).
#   start_x WIDTHxHEIGHT        starts a screen of its own with openbox (exports DISPLAY)
#   stop_x                      ends it (safe to call twice, and when start_x never ran)
#   wait_window PID [SECONDS]   prints the first visible window of PID titled "sagebrand"
#   wait_field PID SIZE [SECONDS]  prints the visible "sagebrand" window of PID that is SIZE
#                               (WIDTHxHEIGHT in device pixels): the playing field
#   wait_gone PID [SECONDS]     waits until PID has ended; fails when it has not
#   window_size WINDOW          prints WIDTHxHEIGHT of a window, in device pixels

# The screen itself is scripts/x-session's: start_x and stop_x come from there.
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x-session"

wait_window() {
    local pid="$1" deadline=$((SECONDS + ${2:-30})) window
    while [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$pid" 2>/dev/null || { echo "process $pid ended before its window appeared" >&2; return 1; }
        window="$(xdotool search --onlyvisible --pid "$pid" --name '^sagebrand$' 2>/dev/null || true)"
        window="${window%%$'\n'*}"
        [ -n "$window" ] && { echo "$window"; return 0; }
        sleep 0.05
    done
    echo "no window of process $pid appeared within ${2:-30} s" >&2
    return 1
}

wait_field() {
    local pid="$1" size="$2" deadline=$((SECONDS + ${3:-30})) id
    while [ "$SECONDS" -lt "$deadline" ]; do
        for id in $(xdotool search --onlyvisible --pid "$pid" --name '^sagebrand$' 2>/dev/null || true); do
            [ "$(window_size "$id")" = "$size" ] && { echo "$id"; return 0; }
        done
        sleep 0.05
    done
    echo "no $size window of process $pid appeared within ${3:-30} s" >&2
    return 1
}

wait_gone() {
    local pid="$1" deadline=$((SECONDS + ${2:-10}))
    while kill -0 "$pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

window_size() {
    xwininfo -id "$1" 2>/dev/null | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }'
}
