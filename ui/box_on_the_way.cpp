/*
 * Keeps one count of boxes under a mutex: the constructor raises it, the first call of Arrived
 * (the destructor's at the latest) lowers it, and waiting threads go on at zero.
 */
#include "ui/box_on_the_way.h"

#include <condition_variable>
#include <mutex>

namespace ui {
namespace {

struct Boxes {
    std::mutex mutex;
    std::condition_variable arrived;
    int onTheWay = 0;
    std::chrono::steady_clock::time_point since; // when the first of them set out
};

Boxes& TheBoxes() {
    static Boxes boxes;
    return boxes;
}

} // namespace

BoxOnTheWay::BoxOnTheWay() {
    Boxes& boxes = TheBoxes();
    std::lock_guard lock(boxes.mutex);
    if (boxes.onTheWay++ == 0)
        boxes.since = std::chrono::steady_clock::now();
}

BoxOnTheWay::~BoxOnTheWay() {
    Arrived();
}

void BoxOnTheWay::Arrived() {
    if (arrived_)
        return;
    arrived_ = true;
    Boxes& boxes = TheBoxes();
    {
        std::lock_guard lock(boxes.mutex);
        --boxes.onTheWay;
    }
    boxes.arrived.notify_all();
}

void WaitWhileABoxIsOnTheWay(std::chrono::milliseconds limit) {
    Boxes& boxes = TheBoxes();
    std::unique_lock lock(boxes.mutex);
    // The deadline runs from since, not from this call: with a limit of 500 ms and a box 450 ms
    // out, at most about 50 ms are waited.
    boxes.arrived.wait_until(lock, boxes.since + limit, [&] { return boxes.onTheWay == 0; });
}

} // namespace ui
