// Which control a mouse release goes to, driven through the window's real mouse events, and a
// burst of clicks fed in where the window system hands input to Qt, so that Qt itself makes the
// double clicks: every release must still reach its control once, in order, none merged.
#include "tests/support/fixtures.h"

#include "ui/control.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/message_box.h"
#include "ui/testing/testing.h"

#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QWidget>
#include <QWindow>

#include <ostream>
#include <string>
#include <vector>

// QtGui's entry for input as the window system delivers it, with the window system's time
// stamp (the one QtTest's mouse functions use; declared in its qtestmouse.h).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

using namespace ui;
using ui::testing::AnyButton;
using ui::testing::MouseAction;

namespace {

// A 400 x 300 field: a bar along the top without a handler, a photograph, targets A and B
// overlapping at 130..150, and a bar along the bottom above everything.
FormLayout FieldLayout() {
    return FormLayout{
        .Name = "Field",
        .Caption = "Field",
        .ClientWidth = 400,
        .ClientHeight = 300,
        .BorderStyle = BorderStyle::None,
        .Color = clWhite,
        .Controls = {
            {.Kind = ControlKind::Image,
             .Name = "Photo",
             .Align = Align::Client,
             .OnMouseUp = "Record"},
            {.Kind = ControlKind::Label, .Name = "Top", .Height = 20, .Align = Align::Top},
            {.Kind = ControlKind::Image,
             .Name = "A",
             .Left = 100,
             .Top = 100,
             .Width = 50,
             .Height = 50,
             .OnMouseUp = "Record"},
            {.Kind = ControlKind::Image,
             .Name = "B",
             .Left = 130,
             .Top = 130,
             .Width = 50,
             .Height = 50,
             .OnMouseUp = "Record"},
            {.Kind = ControlKind::Label,
             .Name = "Bottom",
             .Height = 20,
             .Align = Align::Bottom,
             .OnMouseUp = "Record"},
        }};
}

struct Step {
    enum Kind { Mouse, HideA, MoveAAway, MoveBUnderBottomBar, OpenBox } kind = Mouse;
    MouseAction action = MouseAction::Release;
    AnyButton button = AnyButton::Left;
    int x = 0, y = 0;
};

Step Press(AnyButton b, int x, int y) {
    return {Step::Mouse, MouseAction::Press, b, x, y};
}
Step Release(AnyButton b, int x, int y) {
    return {Step::Mouse, MouseAction::Release, b, x, y};
}
Step DoubleClick(AnyButton b, int x, int y) {
    return {Step::Mouse, MouseAction::DoubleClick, b, x, y};
}
Step Do(Step::Kind kind) {
    return {kind};
}

// Clicks at one spot as Qt delivers them in a burst: every second press comes as a double click.
std::vector<Step> Burst(AnyButton b, int clicks, int x, int y) {
    std::vector<Step> steps;
    for (int i = 0; i < clicks; ++i) {
        steps.push_back(i % 2 ? DoubleClick(b, x, y) : Press(b, x, y));
        steps.push_back(Release(b, x, y));
    }
    return steps;
}

struct RoutingCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> received; // "control:button@x,y" with x, y in control pixels
};

class Routing : public support::AppTest, public ::testing::WithParamInterface<RoutingCase> {};

std::string ButtonName(MouseButton b) {
    return b == MouseButton::Left ? "L" : b == MouseButton::Right ? "R" : "M";
}

TEST_P(Routing, GivesTheReleaseToTheRightControl) {
    std::vector<std::string> received;
    TForm::Methods methods{
        {"Record", MouseEvent([&](TObject* sender, MouseButton b, ShiftState, int x, int y) {
             received.push_back(dynamic_cast<TControl*>(sender)->Name() + ":" + ButtonName(b) +
                                "@" + std::to_string(x) + "," + std::to_string(y));
         })}};
    TForm form(FieldLayout(), methods);
    auto* a = form.Find<TImage>("A");
    auto* b = form.Find<TImage>("B");

    for (const Step& s : GetParam().steps) {
        switch (s.kind) {
        case Step::Mouse:
            ui::testing::SendMouse(form, s.action, s.button, s.x, s.y);
            break;
        case Step::HideA:
            a->Hide();
            break;
        case Step::MoveAAway:
            a->SetLeft(300);
            break;
        case Step::MoveBUnderBottomBar:
            b->SetTop(270);
            break;
        case Step::OpenBox:
            onBox = [&](const ui::testing::BoxShown&) { received.push_back("box"); };
            ShowMessage("x");
            break;
        }
    }
    // "@*" stands for a pointer position the case does not fix.
    std::vector<std::string> expected = GetParam().received;
    ASSERT_EQ(received.size(), expected.size()) << ::testing::PrintToString(received);
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto wildcard = expected[i].find("@*");
        if (wildcard != std::string::npos)
            EXPECT_EQ(received[i].substr(0, wildcard), expected[i].substr(0, wildcard));
        else
            EXPECT_EQ(received[i], expected[i]);
    }
}

using B = AnyButton;

INSTANTIATE_TEST_SUITE_P(
    Cases, Routing,
    ::testing::Values(
        RoutingCase{"LeftPressAndReleaseOnATarget",
                    {Press(B::Left, 110, 110), Release(B::Left, 110, 110)},
                    {"A:L@10,10"}},
        RoutingCase{"LeftReleaseElsewhereStillGoesToThePressedTarget",
                    {Press(B::Left, 110, 110), Release(B::Left, 300, 200)},
                    {"A:L@200,100"}},
        RoutingCase{"LeftPressOnThePhotographThenReleaseOverATargetIsForThePhotograph",
                    {Press(B::Left, 300, 200), Release(B::Left, 110, 110)},
                    {"Photo:L@110,90"}},
        RoutingCase{"RightReleaseGoesToWhatIsUnderThePointer",
                    {Press(B::Right, 110, 110), Release(B::Right, 300, 200)},
                    {"Photo:R@300,180"}},
        RoutingCase{"MiddleReleaseOverlappingTargetsGoesToTheLaterOne",
                    {Release(B::Middle, 140, 140)},
                    {"B:M@10,10"}},
        RoutingCase{
            "SideButtonsDoNothing", {Press(B::Back, 110, 110), Release(B::Back, 110, 110)}, {}},
        RoutingCase{"LeftAndTopEdgesAreInsideRightAndBottomOutside",
                    {Release(B::Right, 100, 100), Release(B::Right, 150, 110),
                     Release(B::Right, 120, 149), Release(B::Right, 120, 150)},
                    {"A:R@0,0", "Photo:R@150,90", "A:R@20,49", "Photo:R@120,130"}},
        RoutingCase{"ABarWithoutAHandlerStillTakesTheRelease", {Release(B::Right, 10, 10)}, {}},
        RoutingCase{"APressedTargetThatIsHiddenStillGetsItsRelease",
                    {Press(B::Left, 110, 110), Do(Step::HideA), Release(B::Left, 110, 110)},
                    {"A:L@10,10"}},
        RoutingCase{"APressedTargetThatMovesAwayStillGetsItsRelease",
                    {Press(B::Left, 110, 110), Do(Step::MoveAAway), Release(B::Left, 110, 110)},
                    {"A:L@-190,10"}},
        RoutingCase{"TheBottomBarLiesAboveATargetAndTakesTheRelease",
                    {Do(Step::MoveBUnderBottomBar), Release(B::Right, 140, 285)},
                    {"Bottom:R@140,5"}},
        RoutingCase{"EachReleaseOfADoubleClickCounts",
                    {Press(B::Left, 110, 110), Release(B::Left, 110, 110),
                     DoubleClick(B::Left, 110, 110), Release(B::Left, 110, 110)},
                    {"A:L@10,10", "A:L@10,10"}},
        RoutingCase{"EveryReleaseOfABurstAtOneSpotCountsOnce", Burst(B::Left, 7, 110, 110),
                    std::vector<std::string>(7, "A:L@10,10")},
        RoutingCase{"ABoxOpeningWhileTheLeftButtonIsHeldReleasesItFirst",
                    {Press(B::Left, 110, 110), Do(Step::OpenBox), Release(B::Left, 110, 110)},
                    {"A:L@*", "box"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts the double clicks Qt made of the presses, to show that the burst took that path.
class DoubleClicks : public QObject {
public:
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick)
            ++seen;
        return false;
    }
};

struct BurstCase {
    const char* name;
    std::vector<Qt::MouseButton> buttons; // one click each, at the target's middle
    int apartMs;                          // from one press to the next
    int heldMs;                           // from a press to its release
    // Whether Qt makes double clicks of the presses; where it is Qt's own choice (presses with
    // one time stamp: Qt 6.4 and 6.8 make them double clicks, 6.11 does not), either way.
    enum { No, Yes, EitherWay } doubleClicks;
};

void PrintTo(const BurstCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowSystemBurst : public support::AppTest,
                          public ::testing::WithParamInterface<BurstCase> {};

TEST_P(WindowSystemBurst, EveryReleaseReachesTheTargetOnce) {
    std::vector<std::string> received;
    TForm::Methods methods{
        {"Record", MouseEvent([&](TObject* sender, MouseButton b, ShiftState, int, int) {
             received.push_back(dynamic_cast<TControl*>(sender)->Name() + ":" + ButtonName(b));
         })}};
    TForm form(FieldLayout(), methods);
    form.Show();
    QWidget* widget = form.Widget();
    QWindow* window = widget->windowHandle();
    ASSERT_NE(window, nullptr);
    DoubleClicks doubleClicks;
    widget->installEventFilter(&doubleClicks);

    // Qt remembers the last press across windows: each burst starts well after the one before.
    static int now = 0;
    now += 100000;
    const QPointF spot(110, 110); // on target A alone
    const QPointF global = widget->mapToGlobal(spot);
    std::vector<std::string> expected;
    for (Qt::MouseButton button : GetParam().buttons) {
        qt_handleMouseEvent(window, spot, global, button, button, QEvent::MouseButtonPress,
                            Qt::NoModifier, now);
        qt_handleMouseEvent(window, spot, global, Qt::NoButton, button, QEvent::MouseButtonRelease,
                            Qt::NoModifier, now + GetParam().heldMs);
        now += GetParam().apartMs;
        expected.push_back(button == Qt::LeftButton    ? "A:L"
                           : button == Qt::RightButton ? "A:R"
                                                       : "A:M");
    }
    ui::testing::ProcessEvents();

    EXPECT_EQ(received, expected);
    switch (GetParam().doubleClicks) {
    case BurstCase::Yes:
        EXPECT_GT(doubleClicks.seen, 0);
        break;
    case BurstCase::No:
        EXPECT_EQ(doubleClicks.seen, 0);
        break;
    case BurstCase::EitherWay:
        break;
    }
}

const std::vector<Qt::MouseButton> kTwelveLeft(12, Qt::LeftButton);

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSystemBurst,
    ::testing::Values(
        // 40 clicks a second, the button held half the time.
        BurstCase{"FortyASecond", kTwelveLeft, 25, 12, BurstCase::Yes},
        // Events that waited in the queue while the program was busy come with one time stamp.
        BurstCase{"AllAtOneInstant", kTwelveLeft, 0, 0, BurstCase::EitherWay},
        BurstCase{"RightButton", std::vector<Qt::MouseButton>(12, Qt::RightButton), 25, 12,
                  BurstCase::Yes},
        // A press of another button is never the second of a double click.
        BurstCase{"ButtonsTakingTurns",
                  {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::LeftButton,
                   Qt::MiddleButton, Qt::RightButton, Qt::LeftButton, Qt::RightButton},
                  20,
                  10,
                  BurstCase::No},
        // Slower than a double click: every press is a press.
        BurstCase{"TwoASecond", std::vector<Qt::MouseButton>(6, Qt::LeftButton), 500, 100,
                  BurstCase::No}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
