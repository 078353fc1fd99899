#pragma once

#include <chrono>

namespace ui {

// A box on its way to the screen has the machine first: picture work on other threads waits
// while one is, so that the greeting comes up as fast as a bare box would, with nothing beside
// it competing for the processor. A box is on its way from before it is built until it is first
// painted (or gone, if it never was). Made and ended on the windows' thread.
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
// way set out: no work waits for ever on a window that does not come.
void WaitWhileABoxIsOnTheWay(std::chrono::milliseconds limit = std::chrono::milliseconds(500));

} // namespace ui
