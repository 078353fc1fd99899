#!/usr/bin/env python3
"""How long a window keeps the window manager waiting: sends it _NET_WM_PING every 10 ms, as a
window manager asks whether a window still answers, and times each reply, which the window's
program sends to the root window from its event loop.

    ping_probe.py WINDOW_NAME SECONDS

Prints the longest reply, the longest time without a reply while pings were out, and how many
pings went out and came back. Needs python3-xlib and DISPLAY.
"""

import sys
import time

from Xlib import X, display
from Xlib.protocol import event


def find_window(d, name):
    """The top-level window of that name which asks for _NET_WM_PING."""
    ping = d.intern_atom("_NET_WM_PING")
    protocols = d.intern_atom("WM_PROTOCOLS")
    todo = [d.screen().root]
    while todo:
        w = todo.pop()
        try:
            if w.get_wm_name() == name:
                asked = w.get_full_property(protocols, X.AnyPropertyType)
                if asked and ping in asked.value:
                    return w
            todo.extend(w.query_tree().children)
        except Exception:  # a window gone meanwhile
            pass
    return None


def main():
    name, seconds = sys.argv[1], float(sys.argv[2])
    d = display.Display()
    root = d.screen().root
    window = find_window(d, name)
    if window is None:
        sys.exit(f"no window named {name!r} asks for _NET_WM_PING")
    ping = d.intern_atom("_NET_WM_PING")
    protocols = d.intern_atom("WM_PROTOCOLS")
    # Qt sends its reply with StructureNotify, others with SubstructureNotify.
    root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
    d.sync()

    sent = {}  # stamp -> time sent
    longest_reply = 0.0
    longest_silence = 0.0
    last_answer = time.monotonic()
    answered = 0
    stamp = 1
    end = time.monotonic() + seconds
    next_ping = time.monotonic()
    while time.monotonic() < end:
        now = time.monotonic()
        if now >= next_ping:
            ev = event.ClientMessage(window=window, client_type=protocols,
                                     data=(32, [ping, stamp, window.id, 0, 0]))
            window.send_event(ev, event_mask=X.NoEventMask)
            d.flush()
            sent[stamp] = now
            stamp += 1
            next_ping = now + 0.01
        while d.pending_events():
            e = d.next_event()
            if e.type == X.ClientMessage and e.client_type == protocols and \
                    e.data[1][0] == ping and e.data[1][1] in sent:
                t = time.monotonic()
                longest_reply = max(longest_reply, t - sent.pop(e.data[1][1]))
                longest_silence = max(longest_silence, t - last_answer)
                last_answer = t
                answered += 1
        time.sleep(0.001)
    now = time.monotonic()
    if sent:  # pings still out at the end: waited on at least since the oldest went
        longest_reply = max(longest_reply, now - min(sent.values()))
        longest_silence = max(longest_silence, now - last_answer)
    print(f"pings {stamp - 1}, answered {answered}, longest reply {longest_reply * 1000:.0f} ms, "
          f"longest time without a reply {longest_silence * 1000:.0f} ms")


if __name__ == "__main__":
    main()
