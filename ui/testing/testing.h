#pragma once

// The window layer driven from outside: boxes answered at once, input delivered through the
// real window's event path, and what the windows painted.

#include "ui/rect.h"
#include "ui/seams.h"
#include "ui/types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {
class TForm;

namespace testing {

using ui::BoxKind;
struct BoxShown {
    BoxKind Kind;
    AnsiString Caption;
    AnsiString Text;
};
// While set, every box is handed to answer instead of opening, and returns at once.
// Pass an empty function to open real boxes again.
void SetBoxAnswerer(std::function<void(const BoxShown&)> answer);

enum class MouseAction { Press, DoubleClick, Release };

// Sends a real mouse event to the form's window at client point (x, y). `button` may be one
// Qt knows but the game does not (Back), which the window must ignore.
enum class AnyButton { Left, Right, Middle, Back };
void SendMouse(TForm& form, MouseAction action, AnyButton button, int x, int y);

// Sends Alt+F4 to the form's window.
void SendCloseKey(TForm& form);

// Lets queued events (repaints, posted quits) run, without waiting.
void ProcessEvents();

// Leaves the program with no active window, as when the player turns to another program.
void DeactivateWindows();

// Runs call from the event loop once it is running (e.g. to close a window inside Run()).
void RunSoon(std::function<void()> call);

// Gives the form's window this client size and aligns its controls again, as a work area of
// that size would.
void SetClientSize(TForm& form, int width, int height);

// The rectangles the window's last paint covered, once pending repaints have run.
std::vector<Rect> PaintedSinceLastCall(TForm& form);

// The pixels the form's window would show now, at the given size.
struct Snapshot {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels; // 0xAARRGGBB, row by row
    uint32_t At(int x, int y) const { return Pixels[size_t(y * Width + x)]; }
};
Snapshot Grab(TForm& form);

// Holds back every picture copy that a worker makes from now on, so that a window can be seen
// painted before its photograph is ready; FinishPictureWork lets them go and returns once they
// are all done and have sent their word to the windows' thread (ProcessEvents delivers it).
void HoldPictureWork();
void FinishPictureWork();

// Picture threads that cannot start from now on, as where the system has none left to give (or
// start again, with false).
void FailPictureThreads(bool fail);

// Memory for screen-sized pictures (a photograph's decoded pixels, its copy at the window's
// size): after `given` more buffers have been given, the next `failing` fail the way `fault`
// says (a negative count: every one from then on), then memory is given again. Withheld is a
// buffer the system did not give, Thrown an allocation that throws std::bad_alloc.
enum class MemoryFault { Withheld, Thrown };
void FailPictureMemory(MemoryFault fault, int given, int failing);

// Returns once every work RunOffThread started is done and its reply has run on the windows'
// thread: what a handler left to a worker is then as if the handler had done it itself.
void FinishOffThreadWork();

// While set, every sound the program plays is handed to play (its path under ":/sounds/")
// instead of the sound server. Pass an empty function to play on the server again.
void SetSoundPlayer(std::function<void(const std::string& path)> play);

} // namespace testing
} // namespace ui
