// The photograph's copy for the window's size, made on a worker before the first paint, and a
// first paint that does not wait for it.
#include "tests/support/fixtures.h"
#include "tests/support/layouts.h"

#include "ui/form.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/pictures/picture.h"
#include "ui/testing/testing.h"

#include <QImage>
#include <QPixmap>
#include <QRegion>

using namespace ui;
using namespace support::layouts;

namespace {

class PreparedCopy : public support::AppTest {};

// The pixels a paint would blit, however the copy was made.
QImage Blitted(const TPicture& picture, const QSize& size) {
    return picture.Scaled(size, 1.0, false).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(PreparedCopy, IsWhatTheFirstPaintBlitsForThatSize) {
    TPicture prepared(":/assets/background.jpg");
    prepared.Prepare(QSize(960, 484), false);
    TPicture plain(":/assets/background.jpg");

    const QImage ahead = Blitted(prepared, QSize(960, 484));
    EXPECT_FALSE(prepared.Preparing());
    EXPECT_EQ(ahead, Blitted(plain, QSize(960, 484)));
}

TEST_F(PreparedCopy, OfAnotherSizeIsNotUsed) {
    TPicture photo(":/assets/background.jpg");
    photo.Prepare(QSize(960, 484), false);
    const QPixmap& drawn = photo.Scaled(QSize(640, 400), 1.0, false);
    EXPECT_EQ(drawn.size(), QSize(640, 400));
}

TEST_F(PreparedCopy, LeavesTheFullSizePictureAvailable) {
    TPicture photo(":/assets/background.jpg");
    const QImage before = photo.Image();
    photo.Prepare(QSize(960, 484), false);
    photo.Scaled(QSize(960, 484), 1.0, false);
    const QImage after = photo.Image();
    EXPECT_EQ(after.size(), QSize(3872, 2592));
    EXPECT_EQ(after, before);
}

// ---- The first frame does not wait for the photograph ---------------------------------------

// A work-area window like the playing field: the photograph, a bar and a target over it.
FormLayout FieldLayout() {
    return WorkAreaWindow("Field",
                          {Photograph(), Bar("Status", Align::Top, 29, "Sk\xF3re : 0     ", -23),
                           Target("Target", 100, 100)});
}

// The pixels of a snapshot within a rectangle that are not the window's white.
int NotWhite(const ui::testing::Snapshot& s, const Rect& r) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom(); ++y)
        for (int x = r.Left; x < r.Left + r.Width; ++x)
            n += (s.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
}

QRegion Covered(const std::vector<Rect>& rects) {
    QRegion region;
    for (const Rect& r : rects)
        region += QRect(r.Left, r.Top, r.Width, r.Height);
    return region;
}

struct Field : TForm {
    Field() : TForm(FieldLayout(), {}) {}
};

// The field created as the program's main window, whose copies the application has made ahead.
class FirstFrame : public support::AppTest {
protected:
    // Workers held back by a test go on again whatever its outcome, before the window (which
    // waits for them as it goes) is destroyed.
    void TearDown() override {
        ui::testing::FinishPictureWork();
        support::AppTest::TearDown();
    }
    Field* field = nullptr;
};

TEST_F(FirstFrame, PaintsBarsAndTargetsAtOnceAndThePhotographTheMomentItIsReady) {
    ui::testing::HoldPictureWork();
    app->CreateForm(field);
    TForm& form = *field;
    form.Show();
    const Rect photo = form.Find<TImage>("Photo")->BoundsRect();
    const Rect bar = form.Find<TLabel>("Status")->BoundsRect();
    const Rect target = form.Find<TImage>("Target")->BoundsRect();
    ui::testing::PaintedSinceLastCall(form); // the first paint, the photograph still being made
    const auto first = ui::testing::Grab(form);
    EXPECT_GT(NotWhite(first, bar), 50);      // the bar's text
    EXPECT_GT(NotWhite(first, target), 2000); // the gunslinger, on the window's white
    const Rect photoBesideTarget{photo.Left, photo.Top + 200, photo.Width, photo.Height - 200};
    EXPECT_EQ(NotWhite(first, photoBesideTarget), 0);

    ui::testing::FinishPictureWork();
    ui::testing::ProcessEvents(); // the worker's word: the photograph's place is to be repainted
    EXPECT_EQ(Covered(ui::testing::PaintedSinceLastCall(form)),
              QRegion(photo.Left, photo.Top, photo.Width, photo.Height));
    const auto complete = ui::testing::Grab(form);
    EXPECT_GT(NotWhite(complete, photoBesideTarget), photoBesideTarget.Width * 100);
    const QImage copy = form.Find<TImage>("Photo")
                            ->Picture()
                            ->Scaled(QSize(photo.Width, photo.Height), 1.0, false)
                            .toImage();
    EXPECT_EQ(QRgb(complete.At(photo.Left + 400, photo.Top + 300)) & 0xFFFFFF,
              copy.pixel(400, 300) & 0xFFFFFF);
    EXPECT_TRUE(ui::testing::PaintedSinceLastCall(form).empty()); // painted once, not again
}

TEST_F(FirstFrame, APhotographReadyInTimeIsPaintedWithTheRestAndOnce) {
    app->CreateForm(field);
    TForm& form = *field;
    ui::testing::FinishPictureWork();
    ui::testing::ProcessEvents(); // the worker's word, before anything was painted
    form.Show();
    const Rect photo = form.Find<TImage>("Photo")->BoundsRect();
    EXPECT_EQ(Covered(ui::testing::PaintedSinceLastCall(form)),
              QRegion(0, 0, form.ClientWidth(), form.ClientHeight()));
    const auto shot = ui::testing::Grab(form);
    EXPECT_GT(NotWhite(shot, {photo.Left, photo.Top + 200, photo.Width, 100}), photo.Width * 50);
    EXPECT_TRUE(ui::testing::PaintedSinceLastCall(form).empty());
}

} // namespace
