// The photograph's copy for the window's size, made on the worker before the first paint.
#include "app_fixture.h"

#include "ui/picture.h"

#include <QImage>
#include <QPixmap>

using namespace ui;

namespace {

class PreparedCopy : public AppFixture {};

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

} // namespace
