"""The game's own numbers that the tests aim and read by: where its bars, its first target and
the high-score window's parts are, in client pixels, and how long a game lasts.
"""

# The playing field's bars, from its top edge and up from its bottom edge.
STATUS_BAR = 29  # the status line along the top
MAGAZINE_BAR = 29  # the magazine line along the bottom
HIGHSCORE_BAR = 24  # the high-score line above it
FULL_MAGAZINE = 5  # shots

# Target 1 starts at (504,288), 81x81, and moves 10 px right every tick of 100 ms, for 20 ticks.
TARGET_LEFT, TARGET_TOP, TARGET_SIZE, TARGET_STEP, TARGET_TICKS = 504, 288, 81, 10, 20
TICK = 0.1  # seconds

GAME_SECONDS = 61  # from Enter on the greeting to the score box

# The high-score window: its frame where the window manager publishes one (x, y, width, height
# on the screen), and its parts' client rectangles.
HIGHSCORE_OUTER = (514, 187, 273, 300)
CAPTION = (72, 16, 114, 29)  # the caption "HighScore"
GRID = (24, 56, 209, 161)  # the table: rows 25 px apart, columns 65 px
NAME_BOX = (24, 224, 121, 25)
ADD_BUTTON = (152, 224, 75, 25)
