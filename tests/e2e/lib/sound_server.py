"""A PulseAudio server of our own with one null sink, and what its monitor hears.

The server listens on a socket in a folder of its own and loads nothing but the null sink (48 kHz
mono, the format of the game's sounds, so what the sink plays is sample for sample what the game
handed over) and the native protocol. A program finds it through PULSE_SERVER in env(). It can
be killed as a crash kills it and started again on the same socket, as a desktop restarts its
server. parec records the sink's monitor; every block it delivers is kept with the moment it
arrived, so a sound's onset is known to within one block (10 ms) and never seen earlier than it
was played.
"""

import array
import os
import shutil
import subprocess
import tempfile
import threading
import time
import wave

from .checks import CannotRun, require

RATE = 48000
BLOCK_MS = 10


class SoundServer:
    def __init__(self, log_dir):
        require("pulseaudio", "parec", "pactl")
        self.folder = tempfile.mkdtemp(prefix="sagebrand-pulse-")
        self.socket = os.path.join(self.folder, "native")
        os.makedirs(os.path.join(self.folder, "runtime"), mode=0o700)
        self._env = dict(os.environ, HOME=self.folder,
                         XDG_RUNTIME_DIR=os.path.join(self.folder, "runtime"),
                         PULSE_SERVER=f"unix:{self.socket}")
        self._env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.log = open(os.path.join(log_dir, "pulseaudio.log"), "wb")
        self.server = None
        self.recorder = None
        self.start()

    def start(self):
        """Starts the server on the socket (again, after kill()); returns once it answers, the
        moment it was asked by the first question it answered (it was not up at the one before,
        50 ms earlier)."""
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr",
             "-L", f"module-null-sink sink_name=game rate={RATE} channels=1",
             "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}"],
            env=self._env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while True:
            asked = time.monotonic()
            if subprocess.run(["pactl", "info"], env=self._env,
                              capture_output=True).returncode == 0:
                return asked
            if self.server.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise CannotRun("pulseaudio did not start (see pulseaudio.log)")
            time.sleep(0.05)

    def kill(self):
        """Ends the server as a crash does: at once, its socket left behind, every client cut
        off. What was recorded until then stays in the recording."""
        self.server.kill()
        self.server.wait()
        if self.recorder:
            self.recorder.close()

    def env(self, base):
        """base, with the variables that lead a PulseAudio client to this server."""
        return dict(base, PULSE_SERVER=self._env["PULSE_SERVER"],
                    XDG_RUNTIME_DIR=self._env["XDG_RUNTIME_DIR"])

    def pactl(self, *arguments):
        return subprocess.run(["pactl", *arguments], env=self._env, capture_output=True,
                              check=True).stdout.decode()

    def record(self):
        """Records the sink's monitor from now on; returns the Recording once its blocks come
        in steadily (the first takes the server about a second and a half)."""
        self.recorder = Recording(self._env)
        deadline = time.monotonic() + 10
        while self.recorder.position() < RATE // 5:
            if self.recorder.parec.poll() is not None or time.monotonic() > deadline:
                raise CannotRun("parec records nothing from the null sink's monitor")
            time.sleep(0.05)
        return self.recorder

    def close(self):
        if self.recorder:
            self.recorder.close()
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class Recording:
    def __init__(self, env):
        self.samples = array.array("h")
        self.arrivals = []  # (moment the block arrived, samples recorded up to its end)
        self.lock = threading.Lock()
        self.parec = subprocess.Popen(
            ["parec", "-d", "game.monitor", "--format=s16le", f"--rate={RATE}", "--channels=1",
             f"--latency-msec={BLOCK_MS}", "--raw"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        block = RATE * BLOCK_MS // 1000 * 2
        while True:
            data = self.parec.stdout.read1(block)
            if not data:
                return
            now = time.monotonic()
            with self.lock:
                self.samples.frombytes(data[:len(data) // 2 * 2])
                self.arrivals.append((now, len(self.samples)))

    def close(self):
        if self.parec.poll() is None:
            self.parec.terminate()
            self.parec.wait()

    def position(self):
        """The number of samples recorded so far."""
        with self.lock:
            return len(self.samples)

    def arrival(self, index):
        """The moment the block holding sample index arrived, or None if it has not yet."""
        with self.lock:
            for moment, end in self.arrivals:
                if end > index:
                    return moment
        return None

    def wait_until(self, moment):
        """Waits until a block that arrived after moment is in, so everything played before
        moment has been heard; returns the position then."""
        deadline = time.monotonic() + 5
        while True:
            with self.lock:
                if self.arrivals and self.arrivals[-1][0] > moment:
                    return self.arrivals[-1][1]
            if time.monotonic() > deadline:
                raise RuntimeError("the recording stopped")
            time.sleep(0.01)

    def peak(self, start, end):
        with self.lock:
            part = self.samples[start:end]
        return max((abs(s) for s in part), default=0)

    def first_above(self, start, level):
        """The first sample from start louder than level, or None."""
        with self.lock:
            for i in range(start, len(self.samples)):
                if abs(self.samples[i]) > level:
                    return i
        return None

    def save(self, path):
        """Keeps what was heard as a WAVE file, to listen to."""
        with self.lock, wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(self.samples.tobytes())

    def part(self, start, count):
        with self.lock:
            return self.samples[start:start + count]


def read_wave(path):
    with wave.open(path, "rb") as w:
        return array.array("h", w.readframes(w.getnframes()))


def likeness(heard, sound):
    """How much of heard is sound, from 0 to 1: the normalized correlation of the two where the
    start of heard is found sample for sample in sound. The server may start a sound a few
    milliseconds into it (the null sink renders ahead, and what it takes back to mix a new sound
    in sooner, its monitor has already delivered), so it is looked for anywhere in the sound."""
    key = heard[:8]
    for at in range(len(sound) - len(heard) + 1):
        if sound[at:at + 8] == key:
            part = sound[at:at + len(heard)]
            dot = sum(a * b for a, b in zip(heard, part))
            norm = (sum(a * a for a in heard) * sum(b * b for b in part)) ** 0.5
            return (dot / norm if norm else 0.0), at
    return 0.0, None
