"""weston as the player's desktop session, for the game started as a Wayland desktop starts it.

- headless (`--use-pixman`): no seat at all. With `--xwayland` the program is started with
  WAYLAND_DISPLAY and DISPLAY both set, as on nearly every Wayland desktop, and should run on
  XWayland. Without a seat weston activates no window, and XTEST input makes Xwayland crash, so
  only what needs no input is seen there (keys can still go straight to an X window).
- nested in an X screen of scripts/x-session (weston's x11 backend, full screen): weston's window
  is its seat, so keys sent to that window are the player's, given to whatever window weston has
  focused. (Its pointer does not reliably follow xdotool's moves on the X screen, so these tests
  click nothing there.) With or without XWayland.

Screenshots are weston's own (weston-screenshooter, which `--debug` lets run). When weston cannot
start here at all, the test is skipped with the reason, never passed.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

from .checks import CannotRun, Failure, check, require, wait_for
from .screen import SCREEN
from .session import TOOLS, Session

SOCKET = "sagebrand-wayland"
WESTON_STARTS = 3  # a start may hang (below); three in a row hardly ever do
WESTON_SOCKET_WAIT = 10  # seconds
BACKGROUND = "0xff303030"  # a dark grey, far from every window's and the photograph's light parts


class Weston(Session):
    def __init__(self, artifacts, xwayland, headless):
        self.xwayland, self.headless = xwayland, headless
        try:
            super().__init__(artifacts)
        except BaseException:
            self.close()  # what did start, the X screen or weston, goes
            raise

    # ---- the session --------------------------------------------------------------------------

    def _start_x(self, window_manager=True):
        require("weston", "weston-screenshooter", *(("Xwayland",) if self.xwayland else ()),
                *TOOLS)
        size = [f"--width={SCREEN[0]}", f"--height={SCREEN[1]}"]
        if self.headless:
            self.env = dict(os.environ)
            backend = ["--backend=headless-backend.so", *size]
        else:
            # an X screen with openbox, to show weston full screen
            super()._start_x(window_manager)
            self.seat_display = self.env["DISPLAY"]
            backend = ["--backend=x11-backend.so", "--fullscreen", *size]
        if self.xwayland:
            backend.append("--xwayland")
        runtime = os.path.join(self.home, "wayland-runtime")
        os.makedirs(runtime, mode=0o700)
        self.env.update({"XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8"})
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"):
            self.env.pop(name, None)
        self.weston_log = os.path.join(self.artifacts, "weston.log")
        socket = os.path.join(runtime, SOCKET)
        # A plain background, as weston 10 has by default: weston 14 tiles a patterned picture
        # behind the windows, in which tesseract no longer finds a small box's words.
        config = os.path.join(self.home, "weston.ini")
        with open(config, "w") as f:
            f.write(f"[shell]\nbackground-color={BACKGROUND}\n")

        def started():
            if self.weston.poll() is not None:
                raise CannotRun(f"weston ended at start ({self.weston.returncode}): "
                                  f"{self.weston_tail()}")
            return os.path.exists(socket)

        # weston's x11 backend, as it enables its full-screen output, waits for the window
        # manager's answer about its window, and now and then on openbox that answer never
        # comes (weston 10 stays in xcb_wait_for_event), with or without a session bus; weston
        # started again gets it. Otherwise the socket is there within a second, within ten
        # (WESTON_SOCKET_WAIT) on a loaded machine.
        for attempt in range(1, WESTON_STARTS + 1):
            self.weston = subprocess.Popen(
                ["weston", *backend, "--use-pixman", f"--socket={SOCKET}", "--idle-time=0",
                 f"--config={config}", "--debug"], env=self.env, stdout=subprocess.DEVNULL,
                stderr=open(self.weston_log, "wb"))
            self.procs.append(self.weston)
            try:
                wait_for("weston's socket", WESTON_SOCKET_WAIT, started)
                break
            except Failure:
                self.log(f"weston made no socket in {WESTON_SOCKET_WAIT} s (start {attempt} of "
                         f"{WESTON_STARTS}): {self.weston_tail(200)!r}")
                self.weston.kill()
                self.weston.wait()
        else:
            raise CannotRun(f"weston made no socket in {WESTON_STARTS} starts: "
                              f"{self.weston_tail()}")

        # As a desktop starts a program: the compositor's socket, XWayland's display if any.
        self.game_env = dict(self.env, WAYLAND_DISPLAY=SOCKET, XDG_SESSION_TYPE="wayland")
        if self.xwayland:
            display = wait_for("XWayland's display", 30, lambda: re.search(
                r"xserver listening on display (:\d+)", self.weston_tail(4096)))
            self.env["DISPLAY"] = self.game_env["DISPLAY"] = display.group(1)
        else:
            self.game_env.pop("DISPLAY", None)
        self.log(f"weston on {SOCKET}" + (f", XWayland on {self.env['DISPLAY']}"
                                          if self.xwayland else ", no XWayland"))

    def weston_tail(self, size=600):
        with open(self.weston_log, "rb") as f:
            return f.read()[-size:].decode(errors="replace")

    def start(self, program, *arguments):
        tools_env, self.env = self.env, self.game_env
        try:
            super().start(program, *arguments)
        finally:
            self.env = tools_env

    # ---- what the output shows ----------------------------------------------------------------

    def screenshot(self, label):
        self.shots += 1
        path = os.path.join(self.artifacts, f"{self.shots:02d}-{label}.png")
        folder = tempfile.mkdtemp(dir=self.home)
        env = dict(self.env, WAYLAND_DISPLAY=SOCKET)
        subprocess.run(["weston-screenshooter"], cwd=folder, env=env, capture_output=True,
                       timeout=30)
        taken = os.listdir(folder)
        check(len(taken) == 1, f"weston-screenshooter made {taken}")
        shutil.move(os.path.join(folder, taken[0]), path)
        return path

    def grab(self, x, y, width, height, label):
        return self.crop(self.screenshot(label), x, y, width, height, "part")

    def seat_key(self, *keys):
        """Keys through weston's seat, to the window it has focused (nested sessions). They go to
        weston's own window on the X screen, past openbox, which would take Alt+F4 for itself."""
        env = dict(self.env, DISPLAY=self.seat_display)
        found = subprocess.run(["xdotool", "search", "--class", "^Weston Compositor$"], env=env,
                               capture_output=True, timeout=30).stdout.split()
        check(found, "weston's window is not on the X screen")
        subprocess.run(["xdotool", "key", "--window", found[0], *keys], check=True, timeout=30,
                       env=env, capture_output=True)

    def seat_key_until(self, key, what, timeout, probe):
        """Presses key through the seat until probe returns something true, and returns that. A
        window that has only just appeared may not have weston's focus yet, and the key then
        goes nowhere: it is pressed again every two seconds."""
        deadline = time.monotonic() + timeout
        while True:
            self.seat_key(key)
            try:
                return wait_for(what, 2, probe)
            except Failure:
                if time.monotonic() > deadline:
                    raise Failure(f"timed out after {timeout:g} s pressing {key} for {what}")

    def send_key(self, w, key):
        """A key straight to one of the program's X windows (the headless session has no seat).
        A key that closes the window makes the release fail: what the key did is checked by the
        caller, not xdotool's status."""
        subprocess.run(["xdotool", "key", "--window", str(w.id), key], env=self.env,
                       capture_output=True, timeout=30)
