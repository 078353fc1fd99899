"""A virtual X screen with a window manager, and what a player does and sees on it.

Xvfb at 1920x1080 and openbox (with its stock configuration) from scripts/x-session, the program
started in a folder of its own, input from xdotool, windows read with xwininfo/xprop, screenshots
with ImageMagick and text read with tesseract. Every wait polls with a deadline; nothing sleeps for a fixed time where
a window or a file can be waited for.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# A player's game comes before the batch work of the machine it runs on. Where this may (as
# root, as scripts/test runs), the session (screen, window manager, game and the tools that
# look) runs ahead of the builds and unit tests beside it, so that a look or a click the test
# times against the game's clock waits on the game, not on a processor.
try:
    os.setpriority(os.PRIO_PROCESS, 0, -5)
except PermissionError:
    pass

SCREEN = (1920, 1080)
X_SESSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                         "x-session")
POLL = 0.05  # seconds between two looks
# Between two looks for the score box, which comes a minute after Enter: a look runs two X
# tools, and twenty a second for the whole game would cost more processor than the game.
GAME_OVER_POLL = 1
SKIPPED = 77  # the tests' SKIP_RETURN_CODE
# What a session plays and reads with: the screen and the window manager (scripts/x-session), input
# and window facts (xdotool, xwininfo, xprop), screenshots (ImageMagick) and text (tesseract).
TOOLS = ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert", "identify",
         "tesseract")


class Failure(Exception):
    pass


class Unavailable(Exception):
    """This machine cannot hold the session (a tool or the screen is missing); the message says
    what."""


def require(tools):
    """Raises Unavailable naming the first of tools that is not on the PATH."""
    for tool in tools:
        if not shutil.which(tool):
            raise Unavailable(f"{tool} is not installed (scripts/install-deps installs it)")


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, timeout, probe, poll=POLL):
    """Polls probe every poll seconds until it returns something true, and returns that; fails
    after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(poll)


class Window:
    def __init__(self, wid, name, x, y, width, height, border=0):
        self.id, self.name = wid, name
        self.x, self.y, self.width, self.height = x, y, width, height
        self.border = border  # the X border a window manager that does not frame draws

    def outer(self):
        """Its rectangle with the X border: x, y, width, height (xwininfo gives the border's
        corner already)."""
        return (self.x, self.y, self.width + 2 * self.border, self.height + 2 * self.border)

    def __repr__(self):
        return f"{self.name!r} {self.width}x{self.height}+{self.x}+{self.y} (0x{self.id:x})"


class Session:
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
        require(TOOLS)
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
        if kind is not None:
            try:
                self.screenshot("failure")
            except Exception:  # the screen may be gone; the first error is what matters
                pass
        self.close()

    def log(self, message):
        print(f"[{time.monotonic() - self.started:6.2f} s] {message}", flush=True)

    # ---- tools --------------------------------------------------------------------------------

    def x(self, *command, stdin=None, env=None):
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

    def check_running(self):
        check(self.game.poll() is None, f"the program ended early ({self.game.returncode})")

    # ---- windows ------------------------------------------------------------------------------

    def window(self, wid):
        info = self.x_out("xwininfo", "-id", str(wid))
        if "IsViewable" not in info:
            return None
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        name = re.search(r'Window id: \S+ "(.*)"', info)
        return Window(wid, name.group(1) if name else "", field("Absolute upper-left X"),
                      field("Absolute upper-left Y"), field("Width"), field("Height"),
                      field("Border width"))

    def windows(self, name):
        """Visible windows whose whole name is name."""
        found = []
        # dict.fromkeys: once each, as xdotool may list a window twice (under fluxbox)
        for line in dict.fromkeys(self.x_out("xdotool", "search", "--onlyvisible", "--name",
                                             "^" + re.escape(name) + "$").split()):
            w = self.window(int(line))
            if w:
                found.append(w)
        return found

    def stacking(self):
        """The screen's top-level windows as the X server stacks them, the top one first, each as
        the set of window ids it holds (a frame holds the window it frames)."""
        tops = []
        indent = None
        for line in self.x_out("xwininfo", "-root", "-tree").splitlines():
            found = re.match(r"( *)(0x[0-9a-f]+) ", line)
            if not found:
                continue
            if indent is None:
                indent = len(found.group(1))
            if len(found.group(1)) == indent:
                tops.append(set())
            tops[-1].add(int(found.group(2), 16))
        return tops

    def on_top(self, *windows):
        """Which of windows the X server stacks highest."""
        tops = self.stacking()
        level = lambda w: next((i for i, ids in enumerate(tops) if w.id in ids), len(tops))
        return min(windows, key=level)

    def work_area(self, whole=(0, 0) + SCREEN):
        """The work area the window manager publishes; where it publishes none (i3), the
        primary monitor whole, as the program takes it then."""
        numbers = re.findall(r"\d+", self.x_out("xprop", "-root", "_NET_WORKAREA"))
        return tuple(int(n) for n in numbers[:4]) if len(numbers) >= 4 else whole

    def frame_extents(self, w):
        """The frame the window manager drew around w: left, right, top, bottom. Read from what
        the window manager publishes (_NET_FRAME_EXTENTS), or, where it publishes nothing (weston's
        X window manager), from the frame window it put w in; never assumed, for a frame's size
        follows its theme and the font of its title."""
        numbers = re.findall(r"\d+", self.x_out("xprop", "-id", str(w.id), "_NET_FRAME_EXTENTS"))
        if len(numbers) == 4:
            return tuple(int(n) for n in numbers)
        tree = self.x_out("xwininfo", "-children", "-id", str(w.id))
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
        root = re.search(r"Root window id: (0x[0-9a-f]+)", tree)
        framed = parent and root and parent.group(1) != root.group(1)
        frame = self.window(int(parent.group(1), 16)) if framed else None
        check(frame, f"no frame around {w}")
        left, top = w.x - frame.x, w.y - frame.y
        return (left, frame.width - w.width - left, top, frame.height - w.height - top)

    def frame(self, w):
        """The outer rectangle of a framed window: x, y, width, height."""
        left, right, top, bottom = self.frame_extents(w)
        return (w.x - left, w.y - top, w.width + left + right, w.height + top + bottom)

    def close_button(self, w):
        """Where the window manager's close button is on w's frame: the rightmost button of the
        title bar, whose buttons are about as tall as the bar, the frame's top."""
        x, y, width, _ = self.frame(w)
        _, right, top, _ = self.frame_extents(w)
        return x + width - right - top // 2, y + top // 2

    # ---- input --------------------------------------------------------------------------------

    def activate(self, w):
        self.x("xdotool", "windowactivate", "--sync", str(w.id))

    def key(self, *keys):
        self.x("xdotool", "key", "--clearmodifiers", *keys)

    def dismiss_greeting(self, greeting, area=None):
        """Enter on the greeting; returns the playing field once it covers the work area (or
        area, border included), and the moment Enter was sent: the game's clocks start as the
        greeting closes, so target 1's path is timed from then, however long the window manager
        takes to put the field in place."""
        self.activate(greeting)
        self.key("Return")
        entered = time.monotonic()
        area = area or self.work_area()
        field = wait_for("the playing field", 10,
                         lambda: [w for w in self.windows("sagebrand") if w.outer() == area])[0]
        return field, entered

    def click(self, x, y):
        self.x("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def drag(self, modifier, x, y, dx, dy):
        """Drags from x, y by about dx, dy with modifier held, the way a player moves a window
        with the window manager's move key. The pointer goes in steps a tenth of a second apart,
        as a hand moves it: a window manager may take no more than one motion of a drag per
        frame (dwm, 60 a second), and may read where the drag starts only once it has the press."""
        steps = 4  # a few, as a hand moves; each one a motion the window manager takes
        moves = []
        for i in range(1, steps + 1):
            moves += ["sleep", "0.1", "mousemove", "--sync", str(x + dx * i // steps),
                      str(y + dy * i // steps)]
        self.x("xdotool", "keydown", modifier, "mousemove", "--sync", str(x), str(y),
               "mousedown", "1", *moves, "sleep", "0.1", "mouseup", "1", "keyup", modifier)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "30", text)

    # ---- what the screen shows ----------------------------------------------------------------

    def screenshot(self, label):
        self.shots += 1
        path = os.path.join(self.artifacts, f"{self.shots:02d}-{label}.png")
        self.x("import", "-window", "root", path)
        return path

    def crop(self, shot, x, y, width, height, label, scale=100):
        """A part of a screenshot, scaled up for reading (scale in percent)."""
        path = os.path.join(self.artifacts, f"{os.path.basename(shot)[:-4]}-{label}.png")
        self.x("convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
               "-resize", f"{scale}%", path)
        return path

    def window_text(self, w, label):
        """A screenshot, and the text tesseract reads in the window w on it."""
        shot = self.screenshot(label)
        return self.read_text(self.crop(shot, w.x, w.y, w.width, w.height, "text", 300),
                              line=False)

    def grab(self, x, y, width, height, label):
        """A part of the screen as it is now (kept, but not numbered: it is taken often)."""
        path = os.path.join(self.artifacts, f"last-{label}.png")
        self.x("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path)
        return path

    def pixels(self, image):
        """Width, height and the rows of (r, g, b) of a picture."""
        size = self.x("identify", "-format", "%w %h", image).split()
        width, height = int(size[0]), int(size[1])
        data = self.x("convert", image, "-depth", "8", "rgb:-")
        rows = [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                for y in range(height)]
        return width, height, rows

    def read_text(self, image, line=True, sparse=False):
        """What tesseract reads in a picture, with the Slovak data: one line, a block of text, or
        (sparse) words scattered anywhere, such as a small box over the photograph."""
        mode = "11" if sparse else "7" if line else "6"
        # On one thread: tesseract's OpenMP threads wait for each other by spinning, and with
        # other tests beside it on the machine even a small picture then takes it longer than a
        # reading may.
        return self.x("tesseract", image, "stdout", "-l", "slk", "--psm", mode, stdin=b"",
                      env=dict(self.env, OMP_THREAD_LIMIT="1")).decode(errors="replace").strip()


def run(main, usage):
    """Runs a test script's main(program, artifacts, *more) and reports PASSED, FAILED or SKIPPED
    (with the reason, when the machine lacks what the session needs) for ctest."""
    if len(sys.argv) < 3:
        sys.exit(usage)
    try:
        main(*sys.argv[1:])
    except Unavailable as reason:
        print(f"SKIPPED: {reason}", flush=True)
        sys.exit(SKIPPED)
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        sys.exit(1)
    print("PASSED", flush=True)
