"""What a session's screen shows: numbered screenshots, parts of them, their pixels, and the text
tesseract reads in them (with the Slovak data, as the game writes).

A part of Session (session.py), which runs the tools on its screen; weston's session takes its
screenshots its own way (weston_session.py).
"""

import os

SCREEN = (1920, 1080)  # every session's screen, and weston's output


class Screen:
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
        """What tesseract reads in a picture: one line, a block of text, or (sparse) words
        scattered anywhere, such as a small box over the photograph."""
        mode = "11" if sparse else "7" if line else "6"
        # On one thread: tesseract's OpenMP threads wait for each other by spinning, and with
        # other tests beside it on the machine even a small picture then takes it longer than a
        # reading may.
        return self.x("tesseract", image, "stdout", "-l", "slk", "--psm", mode, stdin=b"",
                      env=dict(self.env, OMP_THREAD_LIMIT="1")).decode(errors="replace").strip()

    def window_text(self, w, label):
        """A screenshot, and the text tesseract reads in the window w on it."""
        shot = self.screenshot(label)
        return self.read_text(self.crop(shot, w.x, w.y, w.width, w.height, "text", 300),
                              line=False)
