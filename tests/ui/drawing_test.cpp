// What the window draws: bars, their texts, pictures with their key colour, and where the
// controls are placed.
#include "tests/support/fixtures.h"
#include "tests/support/layouts.h"

#include "ui/font.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/testing/testing.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QScreen>
#include <QWidget>

using namespace ui;
using namespace support::layouts;

namespace {

struct MnemonicCase {
    const char16_t* caption;
    const char16_t* shown;
    int underlined;
};

class Mnemonics : public ::testing::TestWithParam<MnemonicCase> {};

TEST_P(Mnemonics, HideSingleAmpersandsAndUnderlineTheNextCharacter) {
    const Mnemonic m = ParseMnemonic(GetParam().caption);
    EXPECT_EQ(m.Text, GetParam().shown);
    EXPECT_EQ(m.Underlined, GetParam().underlined);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, Mnemonics,
    ::testing::Values(MnemonicCase{u"Highscore: Eva&Ivo,90", u"Highscore: EvaIvo,90", 14},
                      MnemonicCase{u"a&&b", u"a&b", -1}, MnemonicCase{u"&&&x", u"&x", 1},
                      MnemonicCase{u"&a&b", u"ab", 0}, MnemonicCase{u"end&", u"end", -1},
                      MnemonicCase{u"", u"", -1}));

// The bars of the playing field around a photograph.
FormLayout BarsLayout(const char* top, const char* bottom) {
    // The photograph's place only: what the bars leave.
    return WorkAreaWindow("Bars",
                          {{.Kind = ControlKind::Image, .Name = "Photo", .Align = Align::Client},
                           Bar("Status", Align::Top, 29, top, -23),
                           Bar("Magazine", Align::Bottom, 29, bottom, -23),
                           Bar("Best", Align::Bottom, 24, "Highscore: Eva&Ivo,90", -19, true)});
}

class Drawing : public support::AppTest {};

TEST_F(Drawing, BarsTakeTheirEdgesInCreationOrderAndThePhotographTheRest) {
    TForm form(BarsLayout("", ""), {});
    ui::testing::SetClientSize(form, 1920, 1050);
    EXPECT_EQ(form.Find<TLabel>("Status")->BoundsRect(), (Rect{0, 0, 1920, 29}));
    EXPECT_EQ(form.Find<TLabel>("Magazine")->BoundsRect(), (Rect{0, 1021, 1920, 29}));
    EXPECT_EQ(form.Find<TLabel>("Best")->BoundsRect(), (Rect{0, 997, 1920, 24}));
    EXPECT_EQ(form.Find<TImage>("Photo")->BoundsRect(), (Rect{0, 29, 1920, 968}));
}

TEST_F(Drawing, AWorkAreaFormCoversThePrimaryScreensWorkAreaWhenShown) {
    TForm form(BarsLayout("", ""), {});
    EXPECT_EQ(form.ClientWidth(), 912); // the design size holds while hidden
    form.Show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form.Widget()->geometry(), area);
    EXPECT_EQ(form.Find<TLabel>("Magazine")->BoundsRect().Bottom(), area.height());
    EXPECT_EQ(form.Find<TImage>("Photo")->BoundsRect().Width, area.width());
}

bool Dark(uint32_t argb) {
    return qGray(QRgb(argb)) < 128;
}

// The columns of row y, from x0 to x1, that hold a dark pixel.
int DarkPixels(const ui::testing::Snapshot& s, int y, int x0, int x1) {
    int n = 0;
    for (int x = std::max(0, x0); x < std::min(s.Width, x1); ++x)
        n += Dark(s.At(x, y));
    return n;
}

TEST_F(Drawing, RightJustifiedTextEndsItsTrailingSpacesShortOfTheEdge) {
    TForm form(BarsLayout("I     ", "I"), {});
    ui::testing::SetClientSize(form, 600, 300);
    const auto shot = ui::testing::Grab(form);
    const QFontMetrics metrics(GameFont("MS Sans Serif", 23));
    const int spaces = metrics.horizontalAdvance("     ");

    auto rightmostDark = [&](const Rect& bar) {
        int right = -1;
        for (int y = bar.Top; y < bar.Bottom(); ++y)
            for (int x = 0; x < bar.Width; ++x)
                if (Dark(shot.At(x, y)))
                    right = std::max(right, x);
        return right;
    };
    const int withSpaces = rightmostDark(form.Find<TLabel>("Status")->BoundsRect());
    const int without = rightmostDark(form.Find<TLabel>("Magazine")->BoundsRect());
    ASSERT_GT(without, 500);
    EXPECT_NEAR(without - withSpaces, spaces, 1);
}

TEST_F(Drawing, AnAmpersandUnderlinesTheCharacterAfterIt) {
    TForm form(BarsLayout("", ""), {});
    ui::testing::SetClientSize(form, 600, 300);
    auto* best = form.Find<TLabel>("Best");
    const auto marked = ui::testing::Grab(form);
    best->SetCaption("Highscore: EvaIvo,90");
    const auto plain = ui::testing::Grab(form);

    const QFontMetrics metrics(GameFont("MS Sans Serif", 19));
    const int iFrom = metrics.horizontalAdvance("Highscore: Eva");
    const int iTo = metrics.horizontalAdvance("Highscore: EvaI");
    const int underline = best->Top() + metrics.ascent() + metrics.underlinePos();
    // The same text either way; only a line under the "I" is added.
    EXPECT_GT(DarkPixels(marked, underline, iFrom, iTo), 0);
    EXPECT_EQ(DarkPixels(plain, underline, iFrom, iTo), 0);
    EXPECT_EQ(DarkPixels(marked, underline, 0, iFrom), DarkPixels(plain, underline, 0, iFrom));
    EXPECT_EQ(DarkPixels(marked, underline, iTo, 600), DarkPixels(plain, underline, iTo, 600));
}

TEST_F(Drawing, AHugeCaptionShowsWhatAShortOneWithTheSameVisibleEndShows) {
    TForm form(BarsLayout("", ""), {});
    ui::testing::SetClientSize(form, 600, 300);
    auto* status = form.Find<TLabel>("Status"); // right-justified: its end shows
    auto* best = form.Find<TLabel>("Best");     // left-justified: its start shows
    status->SetCaption(std::string(1000000, 'x') + "Sk\xF3re: 10     ");
    best->SetCaption("Highscore: &Eva," + std::string(1000000, '9'));
    const auto huge = ui::testing::Grab(form);
    status->SetCaption(std::string(700, 'x') + "Sk\xF3re: 10     ");
    best->SetCaption("Highscore: &Eva," + std::string(700, '9'));
    const auto shortened = ui::testing::Grab(form);
    EXPECT_EQ(huge.Pixels, shortened.Pixels);
}

// The photograph with one target over it.
FormLayout TargetLayout() {
    FormLayout layout = WorkAreaWindow("Target", {Photograph(), Target("Target", 100, 100)});
    // A window of its own size, not the work area's, so that a snapshot shows it as designed.
    layout.Align = Align::None;
    layout.ClientWidth = 400;
    layout.ClientHeight = 300;
    return layout;
}

TEST_F(Drawing, ATransparentTargetLeavesOutItsKeyColourSoThePhotographShowsThrough) {
    TForm form(TargetLayout(), {});
    auto* target = form.Find<TImage>("Target");
    const auto with = ui::testing::Grab(form);
    target->Hide();
    const auto without = ui::testing::Grab(form);

    // The bitmap's corners are its white background: there the photograph shows unchanged.
    EXPECT_EQ(with.At(100, 204), without.At(100, 204));
    EXPECT_EQ(with.At(101, 101), without.At(101, 101));
    // The figure itself covers the photograph somewhere in the middle.
    int covered = 0;
    for (int y = 120; y < 190; ++y)
        for (int x = 120; x < 190; ++x)
            covered += with.At(x, y) != without.At(x, y);
    EXPECT_GT(covered, 500);
    // No pure white shows anywhere: neither the key nor a halo of it.
    int white = 0;
    for (int y = 100; y < 205; ++y)
        for (int x = 100; x < 205; ++x)
            white += (with.At(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_EQ(white, 0);
}

TEST_F(Drawing, MovingATargetRepaintsOnlyItsOldAndNewPlace) {
    TForm form(TargetLayout(), {});
    auto* target = form.Find<TImage>("Target");
    form.Widget()->show();
    ui::testing::PaintedSinceLastCall(form); // the first full paint
    target->SetLeft(110);
    auto painted = ui::testing::PaintedSinceLastCall(form);
    QRegion region;
    for (const Rect& r : painted)
        region += QRect(r.Left, r.Top, r.Width, r.Height);
    EXPECT_EQ(region, QRegion(100, 100, 115, 105));
    target->Hide();
    painted = ui::testing::PaintedSinceLastCall(form);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], (Rect{110, 100, 105, 105}));
    EXPECT_TRUE(ui::testing::PaintedSinceLastCall(form).empty()); // nothing else pending
}

// A picture shown at its own size, larger than its rectangle, draws nothing beyond the rectangle
// in a repaint of one rectangle or of several, as in a whole one; and nothing is drawn outside
// what is repainted.
TEST_F(Drawing, APictureLargerThanItsRectangleStaysInsideIt) {
    FormLayout layout = WorkAreaWindow("Unstretched", {{.Kind = ControlKind::Image,
                                                        .Name = "Photo",
                                                        .Left = 50,
                                                        .Top = 50,
                                                        .Width = 100,
                                                        .Height = 100,
                                                        .Picture = ":/assets/background.jpg"}});
    layout.Align = Align::None;
    layout.ClientWidth = 400;
    layout.ClientHeight = 300;
    TForm form(layout, {});
    const QRect inside(60, 60, 80, 80), across(100, 100, 200, 150); // across crosses its edges
    const QRgb untouched = qRgb(255, 0, 255);
    for (const QRegion& region :
         {QRegion(0, 0, 400, 300), QRegion(across), QRegion(inside) + across}) {
        SCOPED_TRACE(region.rectCount());
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(untouched);
        // The region's corner goes where the target's offset says: the same place here.
        form.Widget()->render(&image, region.boundingRect().topLeft(), region);
        const QRgb picture = image.pixel(120, 120), beyond = image.pixel(250, 200);
        EXPECT_NE(picture, qRgb(255, 255, 255));
        EXPECT_NE(picture, untouched);
        EXPECT_EQ(beyond, qRgb(255, 255, 255)) << "the picture reached beyond its rectangle";
        if (region.boundingRect().width() < 400) {
            EXPECT_EQ(image.pixel(350, 20), untouched) << "painted outside what was repainted";
        }
    }
}

} // namespace
