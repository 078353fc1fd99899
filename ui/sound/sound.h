#pragma once

// The program's sounds, played by the desktop's sound server, so that they mix with everything
// else the desktop plays and its mixer can lower or mute them.

namespace ui {

// Connects to the desktop's sound server in the background and hands it every sound the program
// embeds under ":/sounds/" (16-bit PCM WAVE files), under the program's name and icon. Returns at
// once. Without a server, or on a machine without sound, every sound is silent and nothing is
// said about it; a server that goes away, or is not there yet, is looked for again when its
// socket appears (by the clock where it cannot be watched), and the one that answers is handed
// the sounds anew. It loads libpulse, which takes a processor and the dynamic linker's lock for a
// moment even on a thread of its own: a program that shows a box first opens the sound once the
// box is on screen (ui::WhenOnScreen).
void OpenSound(const char* programName, const char* iconName);

// Starts the embedded sound at this path (under ":/sounds/"), mixed over any still playing, as
// soon as the repaints already asked for are drawn (a millisecond or so). Returns at once; a sound
// the server does not have (yet) is not heard.
void PlaySound(const char* path);

// While set, every sound the program plays (its path under ":/sounds/") goes here instead of
// to the sound server. Empty in the program; the layer's testing library (ui/testing/testing.h)
// fills it.
using SoundHook = void (*)(const char* path);
extern SoundHook SoundPlayer;

} // namespace ui
