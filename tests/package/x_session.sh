# A virtual X screen with a window manager for the package and high-density tests; sourced by
# bash scripts (set -euo pipefail is fine).
#   start_x WIDTHxHEIGHT        starts Xvfb on a free display (exports DISPLAY) and openbox
#   stop_x                      ends both (safe to call twice, and when start_x never ran)
#   wait_window PID [SECONDS]   prints the first visible window of PID titled "sagebrand"
#   wait_field PID SIZE [SECONDS]  prints the visible "sagebrand" window of PID that is SIZE
#                               (WIDTHxHEIGHT in device pixels): the playing field
#   wait_gone PID [SECONDS]     waits until PID has ended; fails when it has not
#   window_size WINDOW          prints WIDTHxHEIGHT of a window, in device pixels

# A display number nobody uses: no lock file, no socket file, no abstract socket (which another
# sandbox's server may hold without either file being visible here).
display_free() {
    local n="$1"
    [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] &&
        ! grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null
}

start_x() {
    local size="$1" n attempt deadline
    for attempt in $(seq 20); do
        n=$((200 + RANDOM % 700))
        display_free "$n" || continue
        # -noreset: else the server resets when xdpyinfo below leaves, and refuses openbox then.
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
        x_server=$!
        export DISPLAY=":$n"
        deadline=$((SECONDS + 30))
        until xdpyinfo >/dev/null 2>&1; do
            kill -0 "$x_server" 2>/dev/null || break
            [ "$SECONDS" -lt "$deadline" ] || { echo "Xvfb $DISPLAY never answered" >&2; return 1; }
            sleep 0.05
        done
        kill -0 "$x_server" 2>/dev/null && break
        x_server="" # lost the display to another server starting at the same time: next one
    done
    [ -n "${x_server:-}" ] || { echo "Xvfb found no free display" >&2; return 1; }
    x_wm_log="$(mktemp)"
    openbox --sm-disable >"$x_wm_log" 2>&1 &
    x_wm=$!
    # openbox is ready once it has claimed the screen's window-manager selection.
    until [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null || true)" == *"window id"* ]]; do
        kill -0 "$x_wm" 2>/dev/null || { echo "openbox ended at start:" >&2; cat "$x_wm_log" >&2; return 1; }
        [ "$SECONDS" -lt "$deadline" ] || { echo "openbox never came up" >&2; return 1; }
        sleep 0.05
    done
}

stop_x() {
    local pid
    for pid in ${x_wm:-} ${x_server:-}; do
        { kill "$pid" && wait "$pid"; } 2>/dev/null || true
    done
    [ -n "${x_wm_log:-}" ] && rm -f "$x_wm_log"
    x_wm="" x_server="" x_wm_log=""
    return 0
}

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
