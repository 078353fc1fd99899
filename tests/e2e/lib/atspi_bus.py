"""The desktop's accessibility bus (AT-SPI) on a session's screen, and what a screen reader reads
through it: the tree of the program's accessible objects, their texts and places, the events
they raise.

The bus is started on the screen's own session bus (scripts/x-session gives each screen one) with
at-spi-bus-launcher; the program is told to speak on it without waiting for a screen reader
(QT_LINUX_ACCESSIBILITY_ALWAYS_ON). Reading goes through libatspi's introspection data in this
process (gir1.2-atspi-2.0, python3-gi).
"""

import os
import subprocess
import sys
import time

from .checks import POLL, CannotRun, check, wait_for

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
PROGRAM_NAME = "sagebrand"
# Debian's python3-gi is built for Debian's own Python.
SYSTEM_PYTHON = "/usr/bin/python3"


def run_where_gi_is():
    """Runs the script again under Debian's Python when this one has no gi (a Python of its own
    earlier on the PATH); call it first, before anything is started."""
    try:
        import gi  # noqa: F401
    except ImportError:
        if os.access(SYSTEM_PYTHON, os.X_OK) and os.path.realpath(sys.executable) != \
                os.path.realpath(SYSTEM_PYTHON):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)


def load_atspi():
    """libatspi through gi, or CannotRun saying what is missing."""
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
    except (ImportError, ValueError) as error:
        raise CannotRun(f"libatspi cannot be loaded in this Python ({error}); "
                          "scripts/install-deps installs gir1.2-atspi-2.0 and python3-gi")
    return Atspi, GLib


class Bus:
    """The accessibility bus of one session's screen, and a reader on it."""

    def __init__(self, session):
        if not os.access(LAUNCHER, os.X_OK):
            raise CannotRun(f"{LAUNCHER} is missing (scripts/install-deps installs at-spi2-core)")
        self.Atspi, self.GLib = load_atspi()
        self.session = session
        for name in ("AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"):
            session.env.pop(name, None)
        check(session.env.get("DBUS_SESSION_BUS_ADDRESS"), "the screen has no session bus")
        self.launcher = subprocess.Popen(
            [LAUNCHER, "--launch-immediately", "--a11y=1"], env=session.env,
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(session.artifacts, "atspi.log"), "wb"))
        session.procs.append(self.launcher)

        def address():
            result = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                env=session.env, capture_output=True, timeout=10)
            return result.returncode == 0 and b"unix:" in result.stdout

        wait_for("the accessibility bus", 20, address)
        # This process reads the same screen's bus.
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            os.environ[name] = session.env[name]
        self.Atspi.init()
        self.Atspi.set_timeout(4000, 15000)
        self.events = []
        self._listener = self.Atspi.EventListener.new(self._heard)
        for kind in ("object:property-change:accessible-name", "object:text-changed",
                     "object:state-changed:showing", "window:activate"):
            self._listener.register(kind)
        # The program the session starts from now on speaks on the bus from its start, as with a
        # screen reader running.
        session.env.update(QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")

    # ---- events -------------------------------------------------------------------------------

    def _heard(self, event):
        try:
            source = event.source
            self.events.append((event.type, role(source), name(source), event.detail1,
                                time.monotonic()))
        except Exception:  # the object may be gone already; the event itself is kept
            self.events.append((event.type, "", "", event.detail1, time.monotonic()))

    def pump(self):
        """Lets the events that have come in reach the listener."""
        context = self.GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait_event(self, what, timeout, matches, since=0):
        """The first event after index since for which matches(type, role, name, detail) holds."""

        def found():
            self.pump()
            for event in self.events[since:]:
                if matches(*event[:4]):
                    return event
            return None

        return wait_for(what, timeout, found)

    # ---- the tree -----------------------------------------------------------------------------

    def application(self, timeout=30):
        def find():
            # The desktop's list of programs as the registry has it now: libatspi keeps the list
            # it read last, and hears of a program's coming only while its events are pumped,
            # so a second start of the program could go unseen behind the first one's list.
            self.pump()
            desktop = self.Atspi.get_desktop(0)
            desktop.clear_cache()
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app and app.get_name() == PROGRAM_NAME:
                    return app
            return None

        return wait_for("the program on the accessibility bus", timeout, find)

    def window(self, app, predicate, what, timeout=20, poll=POLL):
        """A top-level window of the program that predicate accepts, looked for every poll
        seconds."""

        def find():
            for i in range(app.get_child_count()):
                w = app.get_child_at_index(i)
                if w and predicate(w):
                    return w
            return None

        return wait_for(what, timeout, find, poll)

    def text(self, node):
        return self.Atspi.Text.get_text(node, 0, -1)

    def extents(self, node):
        e = self.Atspi.Component.get_extents(node, self.Atspi.CoordType.SCREEN)
        return (e.x, e.y, e.width, e.height)

    def press(self, node):
        """The node's first action (a button's Press)."""
        check(self.Atspi.Action.get_n_actions(node) > 0, f"{describe(node)} has no action")
        self.Atspi.Action.do_action(node, 0)

    def states(self, node):
        """The node's states as the program tells them now, not as libatspi kept them."""
        node.clear_cache()
        return node.get_state_set()

    def showing(self, node):
        return self.states(node).contains(self.Atspi.StateType.SHOWING)

    def focused(self, node):
        return self.states(node).contains(self.Atspi.StateType.FOCUSED)

    def dump(self, node, path=None):
        """The tree below node as lines of role, name and number of children; written to path
        too."""
        lines = []

        def walk(n, depth):
            count = n.get_child_count()
            lines.append(f"{'  ' * depth}{role(n)} {name(n)!r} ({count} children)")
            for i in range(count):
                child = n.get_child_at_index(i)
                if child:
                    walk(child, depth + 1)

        walk(node, 0)
        if path:
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
        return lines


# The roles the tests name, as AT-SPI's enumeration spells them. libatspi's own names for roles
# change between versions (at-spi2-core 2.52 calls a push button "button") while a screen reader
# goes by the role itself, so a role is named here from its value.
ROLES = ("alert", "dialog", "filler", "frame", "heading", "image", "label", "panel",
         "push button", "status bar", "table", "table cell", "table column header", "text")
_role_names = {}


def role(node):
    try:
        value = node.get_role()
        if not _role_names:
            Atspi, _ = load_atspi()
            _role_names.update(
                (int(getattr(Atspi.Role, r.upper().replace(" ", "_"))), r) for r in ROLES)
        return _role_names.get(int(value)) or node.get_role_name()
    except Exception:
        return "?"


def name(node):
    try:
        return node.get_name()
    except Exception:
        return "?"


def describe(node):
    return f"{role(node)} {name(node)!r}"


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def find(node, predicate):
    """The first node of the tree below node (node included) that predicate accepts, or None."""
    if predicate(node):
        return node
    for child in children(node):
        if child:
            found = find(child, predicate)
            if found:
                return found
    return None


def has_role(*roles):
    return lambda n: role(n) in roles


def named(role_name, text):
    return lambda n: role(n) == role_name and name(n) == text
