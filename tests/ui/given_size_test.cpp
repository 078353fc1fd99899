// The size a window manager gives the work-area window wins over the size the window asked for:
// its bars and photograph take their places in the window it has, before it is painted again.
#include "tests/support/fixtures.h"
#include "tests/support/layouts.h"

#include "ui/form.h"
#include "ui/form_windows.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/testing/testing.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <ostream>
#include <string>

using namespace ui;
using namespace support::layouts;

namespace {

constexpr int kStatus = 29, kMagazine = 29, kBest = 24; // the playing field's bars

FormLayout FieldLayout() {
    return WorkAreaWindow("Field", {Photograph(), Bar("Status", Align::Top, kStatus, "", -23),
                                    Bar("Magazine", Align::Bottom, kMagazine, "I I I I I", -23),
                                    Bar("Best", Align::Bottom, kBest, "Highscore", -19, true)});
}

struct GivenCase {
    std::string name;
    bool paintedFirst; // given once the window showed its first frame, else before it
    int dw, dh;        // the size given, against the work area the window asked for

    friend void PrintTo(const GivenCase& c, std::ostream* os) { *os << c.name; }
};

class GivenSize : public support::AppTest, public ::testing::WithParamInterface<GivenCase> {
protected:
    static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The window manager's answer, as a tiling one gives its tile: another state and size,
    // reported through the window, not the widget. Returns how far down the paint that follows
    // reaches.
    static int Give(TForm& form, const QSize& size) {
        QWindow* window = form.Widget()->windowHandle();
        if (!window)
            return -1;
        window->setWindowStates(Qt::WindowNoState);
        window->setGeometry(QRect(WorkArea().topLeft(), size));
        int bottom = 0;
        for (const Rect& r : ui::testing::PaintedSinceLastCall(form))
            bottom = std::max(bottom, r.Bottom());
        return bottom;
    }

    static void ExpectBarsIn(const TForm& form, const QSize& size) {
        const int w = size.width(), h = size.height();
        EXPECT_EQ(form.ClientWidth(), w);
        EXPECT_EQ(form.ClientHeight(), h);
        EXPECT_EQ(form.Find<TLabel>("Status")->BoundsRect(), (Rect{0, 0, w, kStatus}));
        EXPECT_EQ(form.Find<TLabel>("Magazine")->BoundsRect(),
                  (Rect{0, h - kMagazine, w, kMagazine}));
        EXPECT_EQ(form.Find<TLabel>("Best")->BoundsRect(),
                  (Rect{0, h - kMagazine - kBest, w, kBest}));
        EXPECT_EQ(form.Find<TImage>("Photo")->BoundsRect(),
                  (Rect{0, kStatus, w, h - kStatus - kMagazine - kBest}));
    }
};

TEST_P(GivenSize, TheBarsTakeTheirPlacesInTheSizeGiven) {
    const GivenCase& c = GetParam();
    TForm form(FieldLayout(), {});
    form.Show();
    if (c.paintedFirst)
        ui::testing::PaintedSinceLastCall(form);
    const QSize given = WorkArea().size() + QSize(c.dw, c.dh);
    // The paint that follows reaches the bottom edge the window has, where the magazine line
    // now is.
    EXPECT_EQ(Give(form, given), given.height());
    ExpectBarsIn(form, given);

    // Another window of the program shown: the field asks for the work area again. Until the
    // window system answers, the bars stay in the window it has, not in the one asked for.
    RealignWorkAreaWindows();
    ExpectBarsIn(form, given);
    ui::testing::ProcessEvents();
    ExpectBarsIn(form, form.Widget()->windowHandle()->size());
}

// Shaped as dwm's tile under its bar (two columns of border, a bar's rows fewer) and as a window
// manager that gives more than the screen.
INSTANTIATE_TEST_SUITE_P(Sizes, GivenSize,
                         ::testing::Values(GivenCase{"SmallerBeforeTheFirstPaint", false, -2, -21},
                                           GivenCase{"LargerBeforeTheFirstPaint", false, 40, 30},
                                           GivenCase{"SmallerOnceShown", true, -2, -21},
                                           GivenCase{"LargerOnceShown", true, 40, 30}),
                         [](const auto& info) { return info.param.name; });

} // namespace
