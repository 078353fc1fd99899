#!/usr/bin/env python3
"""A panel on the top or bottom edge of the screen, as a desktop's task bar is: a dock window
with a strut. Prints its window id once it is mapped and stays until terminated.

    dock.py TOP|BOTTOM HEIGHT SCREEN_WIDTH
"""

import re
import subprocess
import sys
import tkinter


def main(edge, height, width):
    root = tkinter.Tk()
    root.withdraw()
    root.wm_attributes("-type", "dock")
    top = 0 if edge == "TOP" else root.winfo_screenheight() - height
    root.geometry(f"{width}x{height}+0+{top}")
    root.configure(background="#304050")
    root.update_idletasks()
    # The window the window manager manages is Tk's wrapper, the parent of Tk's own window.
    tree = subprocess.run(["xwininfo", "-tree", "-id", str(root.winfo_id())], check=True,
                          capture_output=True, text=True).stdout
    wid = re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1)
    # left, right, top, bottom, then the start and end of each edge's span
    strut = [0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0] if edge == "TOP" else \
        [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1]
    for name, values in (("_NET_WM_STRUT_PARTIAL", strut), ("_NET_WM_STRUT", strut[:4])):
        subprocess.run(["xprop", "-id", wid, "-f", name, "32c", "-set", name,
                        ",".join(map(str, values))], check=True)
    root.deiconify()
    root.update()
    print(wid, flush=True)
    root.mainloop()


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("TOP", "BOTTOM"):
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
