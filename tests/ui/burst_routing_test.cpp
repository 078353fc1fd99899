// A burst of clicks at one spot, as a player hammering the button sends it, fed in where the
// window system hands input to Qt: Qt itself then turns every second press into a double click,
// and every release must still reach its control exactly once, in order, none merged.
#include "tests/support/fixtures.h"

#include "ui/control.h"
#include "ui/form.h"
#include "ui/testing.h"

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

namespace {

// A photograph with one target on it, both recording their releases.
FormLayout Field() {
    return FormLayout{.Name = "Field",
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
                          {.Kind = ControlKind::Image,
                           .Name = "Target",
                           .Left = 100,
                           .Top = 100,
                           .Width = 50,
                           .Height = 50,
                           .OnMouseUp = "Record"},
                      }};
}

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
    bool makesDoubleClicks;
};

void PrintTo(const BurstCase& c, std::ostream* os) {
    *os << c.name;
}

class Burst : public support::AppTest, public ::testing::WithParamInterface<BurstCase> {};

std::string NameOf(MouseButton b) {
    return b == MouseButton::Left ? "L" : b == MouseButton::Right ? "R" : "M";
}

TEST_P(Burst, EveryReleaseReachesTheTargetOnce) {
    std::vector<std::string> received;
    TForm::Methods methods{
        {"Record", MouseEvent([&](TObject* sender, MouseButton b, ShiftState, int, int) {
             received.push_back(dynamic_cast<TControl*>(sender)->Name() + ":" + NameOf(b));
         })}};
    TForm form(Field(), methods);
    form.Show();
    QWidget* widget = form.Widget();
    QWindow* window = widget->windowHandle();
    ASSERT_NE(window, nullptr);
    DoubleClicks doubleClicks;
    widget->installEventFilter(&doubleClicks);

    // Qt remembers the last press across windows: each burst starts well after the one before.
    static int now = 0;
    now += 100000;
    const QPointF spot(125, 125);
    const QPointF global = widget->mapToGlobal(spot);
    std::vector<std::string> expected;
    for (Qt::MouseButton button : GetParam().buttons) {
        qt_handleMouseEvent(window, spot, global, button, button, QEvent::MouseButtonPress,
                            Qt::NoModifier, now);
        qt_handleMouseEvent(window, spot, global, Qt::NoButton, button, QEvent::MouseButtonRelease,
                            Qt::NoModifier, now + GetParam().heldMs);
        now += GetParam().apartMs;
        expected.push_back(button == Qt::LeftButton    ? "Target:L"
                           : button == Qt::RightButton ? "Target:R"
                                                       : "Target:M");
    }
    ui::testing::ProcessEvents();

    EXPECT_EQ(received, expected);
    if (GetParam().makesDoubleClicks)
        EXPECT_GT(doubleClicks.seen, 0);
    else
        EXPECT_EQ(doubleClicks.seen, 0);
}

const std::vector<Qt::MouseButton> kTwelveLeft(12, Qt::LeftButton);

INSTANTIATE_TEST_SUITE_P(
    Cases, Burst,
    ::testing::Values(
        // 40 clicks a second, the button held half the time.
        BurstCase{"FortyASecond", kTwelveLeft, 25, 12, true},
        // Events that waited in the queue while the program was busy come with one time stamp.
        BurstCase{"AllAtOneInstant", kTwelveLeft, 0, 0, true},
        BurstCase{"RightButton", std::vector<Qt::MouseButton>(12, Qt::RightButton), 25, 12, true},
        // A press of another button is never the second of a double click.
        BurstCase{"ButtonsTakingTurns",
                  {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::LeftButton,
                   Qt::MiddleButton, Qt::RightButton, Qt::LeftButton, Qt::RightButton},
                  20,
                  10,
                  false},
        // Slower than a double click: every press is a press.
        BurstCase{"TwoASecond", std::vector<Qt::MouseButton>(6, Qt::LeftButton), 500, 100, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
