// Work the windows' thread hands off (RunOffThread): it runs elsewhere, its reply comes back on
// the windows' thread through the application's Dispatch, with whatever the work threw, and a
// work asked for after a reply runs on the thread the last one ran on.
#include "tests/support/fixtures.h"
#include "ui/off_thread.h"
#include "ui/testing/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Every thread of the test on one processor for the object's life, so that the windows' thread
// and a worker take turns as on a busy machine: a worker that has posted its reply is then
// often not yet back waiting when the windows' thread, woken by the reply, asks for more.
class OneProcessor {
public:
    OneProcessor() {
        ::sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        ForEveryThread(one);
    }
    ~OneProcessor() { ForEveryThread(before_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    static void ForEveryThread(const cpu_set_t& set) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set);
    }
    cpu_set_t before_;
};

using OffThread = support::AppTest;

TEST_F(OffThread, RunsTheWorkElsewhereAndRepliesOnTheWindowsThread) {
    const std::thread::id windows = std::this_thread::get_id();
    std::thread::id worked, replied;
    ui::RunOffThread([&] { worked = std::this_thread::get_id(); },
                     [&] { replied = std::this_thread::get_id(); });
    ui::testing::FinishOffThreadWork();
    EXPECT_NE(worked, std::thread::id());
    EXPECT_NE(worked, windows);
    EXPECT_EQ(replied, windows);
    EXPECT_TRUE(boxes.empty());
}

// The error box, after the reply: as if the work had failed at the end of its handler.
TEST_F(OffThread, WhatTheWorkThrewIsTheErrorBoxAfterTheReply) {
    bool replied = false;
    onBox = [&](const ui::testing::BoxShown&) { EXPECT_TRUE(replied); };
    ui::RunOffThread([] { throw std::runtime_error("I/O error 107"); }, [&] { replied = true; });
    ui::testing::FinishOffThreadWork();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, ui::testing::BoxKind::Error);
    EXPECT_EQ(boxes[0].Text, "I/O error 107.");
}

// The kernel keeps some things per thread (the file-system ids, a tracer's count of calls), so
// the saves of one game come from one thread, however soon the next follows the last reply.
TEST_F(OffThread, TheNextWorkRunsOnTheSameThread) {
    OneProcessor turns;
    std::thread::id first;
    ui::RunOffThread([&] { first = std::this_thread::get_id(); }, [] {});
    ui::testing::FinishOffThreadWork();
    for (int work = 0; work < 200; ++work) {
        std::thread::id next;
        ui::RunOffThread([&] { next = std::this_thread::get_id(); }, [] {});
        ui::testing::FinishOffThreadWork();
        ASSERT_EQ(next, first) << "work " << work;
    }
}

} // namespace
