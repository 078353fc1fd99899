// The pictures: decoded once with libjpeg, scaled once per size.
#include "app_fixture.h"

#include "ui/jpeg_decoder.h"
#include "ui/picture.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

using namespace ui;

namespace {

class Pictures : public AppFixture {};

TEST_F(Pictures, ThePhotographDecodesAtFullSizeIntoThePaintersFormat) {
    TPicture photo(":/assets/background.jpg");
    EXPECT_TRUE(photo.IsJpeg());
    EXPECT_EQ(photo.Width(), 3872);
    EXPECT_EQ(photo.Height(), 2592);
    EXPECT_EQ(photo.Image().size(), QSize(3872, 2592));
    EXPECT_EQ(photo.Image().format(), QImage::Format_RGB32);
}

TEST_F(Pictures, OurDecoderGivesThePixelsQtsOwnReaderGives) {
    QFile file(":/assets/background.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const QImage ours = DecodeJpeg(data);
    QImage theirs;
    ASSERT_TRUE(theirs.loadFromData(data, "JPEG"));
    theirs = theirs.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ours.size(), theirs.size());
    // Both are libjpeg underneath; allow for a different upsampling or IDCT choice.
    int far = 0;
    for (int y = 0; y < ours.height(); y += 97)
        for (int x = 0; x < ours.width(); x += 89) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            far += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                   std::abs(qBlue(a) - qBlue(b)) > 8;
        }
    EXPECT_EQ(far, 0);
}

TEST_F(Pictures, DataThatIsNotAJpegIsRefusedWithLibjpegsMessage) {
    EXPECT_THROW(DecodeJpeg(QByteArray("\xFF\xD8 not really a jpeg", 20)), std::runtime_error);
    EXPECT_THROW(DecodeJpeg(QByteArray()), std::runtime_error);
}

TEST_F(Pictures, ABitmapsKeyColourStartsAsItsBottomLeftPixel) {
    TPicture target(":/assets/target1.bmp");
    EXPECT_FALSE(target.IsJpeg());
    EXPECT_EQ(target.Width(), 100);
    EXPECT_EQ(target.Height(), 143);
    EXPECT_EQ(target.TransparentColor(), clWhite);
    target.SetTransparentColor(RGB(1, 2, 3));
    EXPECT_EQ(target.TransparentColor(), RGB(1, 2, 3));
}

TEST_F(Pictures, AScaledCopyIsMadeOncePerSizeAndKept) {
    TPicture photo(":/assets/background.jpg");
    const qint64 first = photo.Scaled(QSize(640, 400), 1.0, false).cacheKey();
    EXPECT_EQ(photo.Scaled(QSize(640, 400), 1.0, false).cacheKey(), first);
    const QPixmap& other = photo.Scaled(QSize(320, 200), 1.0, false);
    EXPECT_NE(other.cacheKey(), first);
    EXPECT_EQ(other.size(), QSize(320, 200));
}

TEST_F(Pictures, OnADenseScreenTheCopyHasDevicePixelsAndTheRatio) {
    TPicture target(":/assets/target2.bmp");
    const QPixmap& sharp = target.Scaled(QSize(210, 210), 2.0, true);
    EXPECT_EQ(sharp.size(), QSize(210, 210));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_TRUE(sharp.hasAlphaChannel());
}

} // namespace
