// Every handler runs through one place that turns what it throws into the error box.
#include "tests/support/fixtures.h"

#include "ui/form.h"
#include "ui/testing/testing.h"
#include "ui/timer.h"

#include <stdexcept>

using namespace ui;

namespace {

// Names two handlers, "Create" and "Tick"; a form built from this layout must be given both, or
// its constructor throws.
FormLayout TimerLayout() {
    return FormLayout{.Name = "Clock",
                      .Caption = "Clock",
                      .ClientWidth = 100,
                      .ClientHeight = 100,
                      .OnCreate = "Create",
                      .Controls = {{.Kind = ControlKind::Timer,
                                    .Name = "Tick",
                                    .Enabled = true,
                                    .Interval = 100,
                                    .OnTimer = "Tick"}}};
}

class Dispatch : public support::AppTest {};

TEST_F(Dispatch, AHandlerThatThrowsShowsTheErrorBoxAndTheTimerKeepsRunning) {
    int ticks = 0;
    TForm form(TimerLayout(), {{"Create", NotifyEvent([](TObject*) {})},
                               {"Tick", NotifyEvent([&](TObject*) {
                                    // Only the first tick throws, so the second Fire shows that
                                    // the handler is still called after a failure.
                                    if (++ticks == 1)
                                        throw std::runtime_error("File not found");
                                })}});
    auto* timer = form.Find<TTimer>("Tick");
    timer->Fire();
    timer->Fire();

    EXPECT_EQ(ticks, 2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, ui::testing::BoxKind::Error);
    // The box adds a full stop to the exception's text.
    EXPECT_EQ(boxes[0].Text, "File not found.");
    EXPECT_EQ(boxes[0].Caption, app->Title());
    EXPECT_TRUE(timer->Enabled());
}

TEST_F(Dispatch, TheRestOfAFailedHandlerIsSkippedButWhatItChangedStays) {
    int state = 0;
    // Dispatch catches what the function throws, so the test goes on after this call; state stays
    // 1, with no rollback.
    app->Dispatch([&] {
        state = 1;
        throw std::runtime_error("stop");
        state = 2;
    });
    EXPECT_EQ(state, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "stop.");
}

TEST_F(Dispatch, ACreationHandlerThatThrowsLeavesTheFormUsable) {
    TForm form(TimerLayout(),
               {{"Create", NotifyEvent([](TObject*) { throw std::runtime_error("bad start"); })},
                {"Tick", NotifyEvent([](TObject*) {})}});
    // Creation is run by hand here. Exactly one box afterwards means that the throwing handler ran
    // once over construction and this call together.
    form.DoCreate();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "bad start.");
    EXPECT_NE(form.Find<TTimer>("Tick"), nullptr);
}

// "Tick" is left out of the methods. The refusal comes from the constructor as a std::logic_error,
// before the timer could ever fire, and not as an error box.
TEST_F(Dispatch, AHandlerNamedByTheLayoutButNotPublishedIsRefused) {
    EXPECT_THROW(TForm(TimerLayout(), {{"Create", NotifyEvent([](TObject*) {})}}),
                 std::logic_error);
}

TEST_F(Dispatch, TerminateEndsTheRunningEventLoop) {
    TForm form(TimerLayout(),
               {{"Create", NotifyEvent([](TObject*) {})}, {"Tick", NotifyEvent([](TObject*) {})}});
    bool ran = false;
    // Queued before Run, which blocks until the loop ends: the callback runs inside the loop and
    // is what ends it.
    ui::testing::RunSoon([&] {
        ran = true;
        app->Terminate();
    });
    app->Run();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(app->Terminated());
}

} // namespace
