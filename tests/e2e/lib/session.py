"""A virtual X screen with a window manager, and one run of the program on it.

Xvfb at 1920x1080 and openbox (with its stock configuration) from scripts/x-session, the program
started in a folder of its own, its output and the screen's logs and screenshots kept in the
test's artifacts folder. What a player does and sees there is in input.py, screen.py and
windows.py, which the session is made of.
"""

import os
import shutil
import subprocess
import tempfile
import time

from .checks import CannotRun, Failure, check, require
from .input import Input
from .screen import SCREEN, Screen
from .windows import Windows

# A player's game comes before the batch work of the machine it runs on. Where this may (as
# root, as scripts/test runs), the session (screen, window manager, game and the tools that
# look) runs ahead of the builds and unit tests beside it, so that a look or a click the test
# times against the game's clock waits on the game, not on a processor.
try:
    os.setpriority(os.PRIO_PROCESS, 0, -5)
except PermissionError:
    pass

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")  # the sources
X_SESSION = os.path.join(ROOT, "scripts", "x-session")
# What a session plays and reads with: the screen and the window manager (scripts/x-session),
# input and window facts (xdotool, xwininfo, xprop), screenshots (ImageMagick) and text
# (tesseract).
TOOLS = ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert", "identify",
         "tesseract")


class Session(Input, Screen, Windows):
    """One X screen, one window manager, one run of the program, one artifacts folder."""

    def __init__(self, artifacts, window_manager=True):
        """window_manager False: the screen comes with none, for a test that starts one which
        cannot take the screen over from openbox."""
        self.artifacts = artifacts
        shutil.rmtree(artifacts, ignore_errors=True)
        os.makedirs(artifacts)
        self.home = tempfile.mkdtemp(prefix="sagebrand-e2e-")
        self.cwd = os.path.join(self.home, "game")
        os.makedirs(self.cwd)
        self.shots = 0
        self.game = None
        self.procs = []
        self.started = time.monotonic()
        self._start_x(window_manager)

    # ---- the screen and the window manager ----------------------------------------------------

    def _start_x(self, window_manager):
        """The screen is scripts/x-session's, held for as long as the session lasts."""
        require(*TOOLS)
        self.x_session = subprocess.Popen(
            [X_SESSION, "--size", f"{SCREEN[0]}x{SCREEN[1]}", "--logs", self.artifacts, "--hold"]
            + ([] if window_manager else ["--no-window-manager"]),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=open(os.path.join(self.artifacts, "x-session.log"), "wb"))
        self.procs.append(self.x_session)
        self.env = dict(os.environ)
        # tesseract's worker threads spin while they wait: several readings at once on a busy
        # machine then take longer than a reading may (30 s). One thread reads a bar in a blink.
        self.env["OMP_THREAD_LIMIT"] = "1"
        # It answers once the window manager manages the screen, or ends when the screen fails.
        ready = False
        for line in self.x_session.stdout:
            change = line.decode().rstrip("\n")
            if not change:
                ready = True
                break
            name, is_set, value = change.partition("=")
            if is_set:
                self.env[name] = value
            else:
                self.env.pop(name, None)
        check(ready and self.x_session.poll() is None,
              "the X screen did not start (see x-session.log)")

    def close(self):
        if self.game and self.game.poll() is None:
            self.game.kill()
            self.game.wait()
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None and not issubclass(kind, CannotRun):
            try:
                self.screenshot("failure")
            except Exception:  # the screen may be gone; the first error is what matters
                pass
        self.close()

    def log(self, message):
        print(f"[{time.monotonic() - self.started:6.2f} s] {message}", flush=True)

    # ---- tools --------------------------------------------------------------------------------

    def x(self, *command, stdin=None, env=None):
        """What a tool run on the screen prints; fails when the tool does."""
        result = subprocess.run(command, env=env or self.env, input=stdin, capture_output=True,
                                timeout=30)
        check(result.returncode == 0,
              f"{' '.join(command)} failed ({result.returncode}): {result.stderr.decode()}")
        return result.stdout

    def x_out(self, *command):
        """The text a tool prints, or "" when it fails (e.g. xdotool finding nothing)."""
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=30)
        return result.stdout.decode(errors="replace") if result.returncode == 0 else ""

    # ---- the program --------------------------------------------------------------------------

    def start(self, program, *arguments):
        self.log(f"starting {' '.join((program,) + arguments)} in {self.cwd}")
        self.game_log = open(os.path.join(self.artifacts, "game.log"), "wb")
        self.game = subprocess.Popen([program, *arguments], cwd=self.cwd, env=self.env,
                                     stdout=self.game_log, stderr=subprocess.STDOUT)

    def wait_exit(self, timeout):
        try:
            return self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program was still running {timeout:g} s after it should end")

    def output_size(self):
        """How many bytes the program has written to its output (game.log) so far."""
        return os.path.getsize(self.game_log.name)

    def check_running(self):
        check(self.game.poll() is None, f"the program ended early ({self.game.returncode})")
