#!/usr/bin/env python3
"""The game's sounds on a real PulseAudio server, heard on its null sink's monitor: nothing while
nothing happens; a miss is a shot, the magazine line a reload, five misses in half a second five
shots, a miss on the emptied magazine a dry click, each heard within 250 ms of the release and
recognised sample for sample. Then the same game with no server at all: it plays on silently,
with no box and nothing written as it shoots. Skipped (77) without pulseaudio and parec.

    sounds.py PROGRAM ARTIFACTS_DIR
"""

import os
import shutil
import tempfile
import time

from lib import game, hearing
from lib.checks import check, run
from lib.session import Session
from lib.sound_server import SoundServer

SOUND_GAP = 0.4  # seconds between two releases whose sounds must not overlap (each < 300 ms)


def with_server(s, field, ears):
    photo, magazine = hearing.photo_and_magazine(field)
    ears.quiet_for(1.5, "before any release")
    ears.release(*photo, "shot")
    time.sleep(SOUND_GAP)
    ears.release(*magazine, "reload")
    time.sleep(SOUND_GAP)
    ears.release(*photo, "shot", repeat=5)
    time.sleep(SOUND_GAP)
    ears.release(*photo, "click")
    ears.quiet_for(1.5, "after the releases")
    s.check_running()


def without_server(s, program, recording):
    # Nowhere to find a server: a socket that does not exist, a runtime folder with none in it.
    nowhere = tempfile.mkdtemp(prefix="sagebrand-no-pulse-")
    s.env.update(PULSE_SERVER=f"unix:{nowhere}/none", XDG_RUNTIME_DIR=nowhere)
    s.start(program)
    field, _ = game.enter(s, game.greeting(s))
    photo, magazine = hearing.photo_and_magazine(field)
    written = s.output_size()
    start = recording.position()
    for at in [photo] * 7 + [magazine, photo]:
        s.point_at(*at)
        s.x("xdotool", "click", "1")
    time.sleep(0.5)  # long enough for a box to be mapped, were one to open
    s.check_running()
    # Nor did it find the server the first game played on.
    peak = recording.peak(start, recording.wait_until(time.monotonic()))
    check(peak <= hearing.QUIET, f"the game without a server was heard (peak {peak})")
    game.check_alone(s, field)
    after = s.output_size()
    check(after == written, f"the game wrote {after - written} bytes as it shot")
    s.log("without a server: no box, nothing written")


def main(program, artifacts):
    with Session(artifacts) as s:
        shutil.copy(game.SHIPPED_TABLE, s.cwd)
        with SoundServer(artifacts) as server:
            recording, field = hearing.start_heard(s, program, server, "heard.wav")
            with_server(s, field, hearing.Ears(s, recording))
            s.game.kill()
            s.game.wait()
            s.game_log.close()
            os.replace(os.path.join(artifacts, "game.log"),
                       os.path.join(artifacts, "game-with-server.log"))
            without_server(s, program, recording)


if __name__ == "__main__":
    run(main, "usage: sounds.py PROGRAM ARTIFACTS_DIR")
