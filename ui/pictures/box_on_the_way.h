#pragma once

#include <chrono>
#include <functional>

namespace ui {

// A box on its way to the screen has the machine first: picture work on other threads waits
// while one is, and so does making a hidden window's drawing buffer, so that a box comes up as
// fast as a bare box would, with nothing beside it competing for the processor. A box is on its way
// from before it is built until it is first painted (or gone, if it never was). Made and ended on
// the windows' thread.
class BoxOnTheWay {
public:
    BoxOnTheWay();
    ~BoxOnTheWay();
    BoxOnTheWay(const BoxOnTheWay&) = delete;
    BoxOnTheWay& operator=(const BoxOnTheWay&) = delete;

    void Arrived();

private:
    bool arrived_ = false;
};

// Returns once no box is on its way, or once limit has passed since the first of those on their
// way set out: no work waits for ever on a window that does not come. Half a second by default:
// far longer than a box takes to be mapped and painted on a busy desktop, yet short enough that a
// window manager which never maps one holds a window's picture back less than the player takes
// to read the box.
void WaitWhileABoxIsOnTheWay(std::chrono::milliseconds limit = std::chrono::milliseconds(500));

// Runs then on the windows' thread once no box is on its way: at once when none is, else as the
// last of them arrives.
void AfterBoxesArrive(std::function<void()> then);

} // namespace ui
