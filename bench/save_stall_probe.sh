#!/usr/bin/env bash
# The high-score window's longest stall while "ADD" waits, by _NET_WM_PING (ping_probe.py), on an
# X screen with a window manager (scripts/x-session):
#   save_stall_probe.sh PROGRAM lock
#       in a fresh folder; another process takes the table's lock and is stopped before "ADD"
#   save_stall_probe.sh PROGRAM sshfs FOLDER SERVER_PID...
#       in FOLDER, an sshfs mount; the server's processes are stopped before "ADD", then killed
# Plays a game out (61 s), presses "ADD" with a name typed, pings the window for 8 s, then
# presses Alt+F4 (after Return on the lock's box) and tells how long the program took to end.
# Needs python3-xlib (for ping_probe.py), and sshfs with a server to mount from; scripts/install-deps
# leaves them out, since a player's machine has no use for them (an SSH server least of all).
set -euo pipefail
/usr/bin/python3 -c 'import Xlib' 2>/dev/null ||
    { echo "save_stall_probe: needs python3-xlib (apt-get install python3-xlib)" >&2; exit 1; }
program="$(realpath "$1")"
mode="$2"
probe="$(dirname "$(realpath "$0")")/ping_probe.py"
case "$mode" in
lock) folder="$(mktemp -d)" ;;
sshfs) folder="$3"; shift 3; servers=("$@") ;;
*) echo "lock or sshfs" >&2; exit 2 ;;
esac
# Only the game works in the folder: a tool whose own folder is on the stopped server waits too.
printf 'Jozo,380\r\nZuzka,290\r\nLubo,5\r\nPeto,0\r\nAnca,-10\r\n' >"$folder/skore.dat"
(cd "$folder" && exec "$program") & game=$!
sleep 3
xdotool key Return # the greeting
sleep 63
xdotool key Return # the score
window="$(xdotool search --sync --onlyvisible --name '^HighScore$' | head -1)"
sleep 1
xdotool mousemove --window "$window" 80 236 click 1 type Strelec
stopped=()
if [ "$mode" = lock ]; then
    flock "$folder/skore.dat" sleep 600 & holder=$!
    sleep 0.5
    stopped=("$holder" $(pgrep -P "$holder"))
else
    stopped=("${servers[@]}")
fi
kill -STOP "${stopped[@]}"
/usr/bin/python3 "$probe" HighScore 8 & pinging=$!
sleep 0.5
xdotool key Tab space # from the name box to "ADD", pressed
wait "$pinging"
if [ "$mode" = lock ]; then
    xdotool key Return # the box the lock's wait ended with
    sleep 1
    xdotool windowactivate --sync "$window"
fi
start=$(date +%s.%N)
xdotool key alt+F4
# The program has ended for the player once its windows are gone; a thread blocked in the kernel
# on the stopped server may keep the process itself (its main thread ended) until the server
# answers.
gone() { ! xdotool search --onlyvisible --name '^(HighScore|sagebrand)$' >/dev/null 2>&1; }
while ! gone && [ "$(echo "$(date +%s.%N) - $start < 20" | bc)" = 1 ]; do
    sleep 0.05
done
if gone; then
    echo "windows gone $(echo "$(date +%s.%N) - $start" | bc) s after Alt+F4;" \
        "the program's $(grep State /proc/$game/status 2>/dev/null || echo 'process ended')," \
        "threads $(ls /proc/$game/task 2>/dev/null | wc -l)"
else
    echo "the windows are still there 20 s after Alt+F4"
fi
kill -CONT "${stopped[@]}" 2>/dev/null || true # a folder's listing waits for its server
wait "$game" && status=0 || status=$?
echo "the program's status $status"
echo "listing: $(ls -A "$folder" | tr '\n' ' ')"
[ "$mode" = lock ] && kill "${stopped[@]}" 2>/dev/null || true
echo "table: $(tr '\r\n' '| ' <"$folder/skore.dat")"
