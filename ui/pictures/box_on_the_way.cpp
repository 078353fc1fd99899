/*
 * Keeps one mutex-guarded count of boxes on their way: constructing a box raises it, and its first
 * arrival lowers it. At zero, waiting threads wake and queued callbacks run in order on the thread
 * that reported the arrival.
 */
#include "ui/pictures/box_on_the_way.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace ui {
namespace {

struct Boxes {
    std::mutex mutex;
    std::condition_variable arrived;
    int onTheWay = 0;
    std::chrono::steady_clock::time_point since;   // when the first of them set out
    std::vector<std::function<void()>> afterwards; // to run once none is on its way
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

// Every paint and the destructor call this; the flag makes each box count once.
void BoxOnTheWay::Arrived() {
    if (arrived_)
        return;
    arrived_ = true;
    Boxes& boxes = TheBoxes();
    std::vector<std::function<void()>> afterwards;
    {
        std::lock_guard lock(boxes.mutex);
        // Callbacks are taken under the lock but run after it, so one may call AfterBoxesArrive
        // without deadlocking.
        if (--boxes.onTheWay == 0)
            afterwards = std::exchange(boxes.afterwards, {});
    }
    boxes.arrived.notify_all();
    for (const auto& then : afterwards)
        then();
}

void WaitWhileABoxIsOnTheWay(std::chrono::milliseconds limit) {
    Boxes& boxes = TheBoxes();
    std::unique_lock lock(boxes.mutex);
    // The deadline counts from since: with a 500 ms limit, a call 300 ms in waits at most 200.
    boxes.arrived.wait_until(lock, boxes.since + limit, [&] { return boxes.onTheWay == 0; });
}

void AfterBoxesArrive(std::function<void()> then) {
    Boxes& boxes = TheBoxes();
    {
        std::lock_guard lock(boxes.mutex);
        if (boxes.onTheWay > 0) {
            boxes.afterwards.push_back(std::move(then));
            return;
        }
    }
    then();
}

} // namespace ui
