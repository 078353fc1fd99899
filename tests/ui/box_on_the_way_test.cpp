// Picture work gives way to a box on its way to the screen.
#include "ui/pictures/box_on_the_way.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using namespace std::chrono_literals;
using ui::BoxOnTheWay;
using ui::WaitWhileABoxIsOnTheWay;

namespace {

// Work on another thread that gives way to boxes, as the photograph's decoding does.
std::future<void> Work(std::chrono::milliseconds limit = 1h) {
    return std::async(std::launch::async, [limit] { WaitWhileABoxIsOnTheWay(limit); });
}

// Whether the work went on: a deadline for a test that fails rather than hangs; work that goes
// on does so at once.
bool WentOn(std::future<void>& work) {
    return work.wait_for(60s) == std::future_status::ready;
}

TEST(BoxOnTheWay, WithNoBoxOnItsWayWorkGoesOnAtOnce) {
    auto before = Work();
    EXPECT_TRUE(WentOn(before));
    BoxOnTheWay shown;
    shown.Arrived();
    auto after = Work();
    EXPECT_TRUE(WentOn(after));
}

TEST(BoxOnTheWay, WorkWaitsUntilEveryBoxOnItsWayHasArrived) {
    BoxOnTheWay first;
    auto second = std::make_unique<BoxOnTheWay>();
    auto work = Work();
    first.Arrived();
    first.Arrived();                                           // once is what counts
    EXPECT_EQ(work.wait_for(0s), std::future_status::timeout); // the second is still on its way
    second.reset(); // gone before it was painted: it counts as arrived
    EXPECT_TRUE(WentOn(work));
}

TEST(BoxOnTheWay, ABoxThatNeverComesIsWaitedForNoLongerThanTheLimit) {
    BoxOnTheWay never;
    auto work = Work(0ms);
    EXPECT_TRUE(WentOn(work));
}

} // namespace

namespace {

TEST(BoxOnTheWay, WhatWaitsForTheBoxesRunsAtOnceWithNoneAndElseAsTheLastArrives) {
    int ran = 0;
    ui::AfterBoxesArrive([&] { ++ran; });
    EXPECT_EQ(ran, 1);

    BoxOnTheWay first;
    auto second = std::make_unique<BoxOnTheWay>();
    ui::AfterBoxesArrive([&] { ++ran; });
    first.Arrived();
    EXPECT_EQ(ran, 1); // the second is still on its way
    second.reset();    // gone before it was painted: it counts as arrived
    EXPECT_EQ(ran, 2);
    first.Arrived(); // once is what counts: nothing runs again
    EXPECT_EQ(ran, 2);
}

} // namespace
