"""The end-to-end tests' library: the real program on a real desktop, played and read as a player
does, one module a concept.

- checks: what a test says (passed, failed with what it saw, cannot run here) and its waits;
- session: the X screen, its window manager and one run of the program, made of
  input (keys, clicks, drags), screen (screenshots and text read in them) and windows (where
  each window is, its frame, the stacking order);
- layout and game: the game's own numbers, and its steps as a player takes them;
- field_bars: the playing field's bars at its real edges;
- desktops, weston_session, sound_server and hearing, atspi_bus: the other window managers,
  panels and monitors; weston; a sound server and what it plays; the accessibility bus;
- dock: a panel program, for desktops.
"""
