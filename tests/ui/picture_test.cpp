// The pictures: decoded with libjpeg at the scale the screen needs, scaled once per size.
#include "tests/support/fixtures.h"

#include "ui/pictures/jpeg_decoder.h"
#include "ui/pictures/picture.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <functional>

using namespace ui;

namespace {

class Pictures : public support::AppTest {};

TEST_F(Pictures, ThePhotographDecodesAtFullSizeIntoThePaintersFormat) {
    TPicture photo(":/assets/background.jpg");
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

// Through every way into the decoder.
TEST_F(Pictures, DataThatIsNotAJpegIsRefusedWithLibjpegsMessage) {
    const QByteArray notAJpeg("\xFF\xD8 not really a jpeg", 20);
    struct Case {
        const char* what;
        std::function<QImage()> decode;
    };
    const Case cases[] = {
        {"whole", [&] { return DecodeJpeg(notAJpeg); }},
        {"empty", [] { return DecodeJpeg(QByteArray()); }},
        {"stretched",
         [&] {
             return DecodeJpegStretched(notAJpeg, {640, 400});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.decode(), std::runtime_error);
    }
}

TEST_F(Pictures, ABitmapsKeyColourStartsAsItsBottomLeftPixel) {
    TPicture target(":/assets/target1.bmp");
    EXPECT_EQ(target.Width(), 100);
    EXPECT_EQ(target.Height(), 143);
    const QSize size(100, 143);
    const QImage plain = target.Scaled(size, 1.0, false).toImage();
    ASSERT_EQ(plain.pixel(0, 142) & 0xFFFFFF, 0xFFFFFFu); // white in the bottom-left corner
    EXPECT_EQ(qAlpha(target.Scaled(size, 1.0, true).toImage().pixel(0, 142)), 0);
    target.SetTransparentColor(RGB(1, 2, 3));
    EXPECT_EQ(qAlpha(target.Scaled(size, 1.0, true).toImage().pixel(0, 142)), 255);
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

// ---- Decoding only what the screen can show ----------------------------------------------

struct CoverCase {
    QSize picture, cover;
    int eighths;
};

class DecodeScale : public ::testing::TestWithParam<CoverCase> {};

TEST_P(DecodeScale, IsTheSmallestEighthThatStillCoversTheRectangle) {
    EXPECT_EQ(EighthsToCover(GetParam().picture, GetParam().cover), GetParam().eighths);
}

constexpr QSize kFarmhouse(3872, 2592);
INSTANTIATE_TEST_SUITE_P(
    Rectangles, DecodeScale,
    ::testing::Values(
        CoverCase{kFarmhouse, {1920, 998}, 4},  // the field on a 1920x1080 screen: 1936x1296
        CoverCase{kFarmhouse, {1936, 1296}, 4}, // exactly half
        CoverCase{kFarmhouse, {1937, 968}, 5},  // a pixel wider than half
        CoverCase{kFarmhouse, {1920, 1297}, 5}, // a pixel taller than half
        CoverCase{kFarmhouse, {1280, 638}, 3},  // 1452x972
        CoverCase{kFarmhouse, {3840, 1996}, 8}, // 3840x2160 at twice the density: full size
        CoverCase{kFarmhouse, {484, 324}, 1},   // an eighth is the least libjpeg makes
        CoverCase{kFarmhouse, {10, 10}, 1},
        CoverCase{kFarmhouse, {7744, 5184}, 8}, // larger than the picture: full size, stretched up
        CoverCase{kFarmhouse, {0, 0}, 8},       // no size known: full size
        CoverCase{{100, 100}, {13, 13}, 1},     // libjpeg rounds up: an eighth of 100 is 13
        CoverCase{{100, 100}, {14, 13}, 2}));

QByteArray Farmhouse() {
    QFile file(":/assets/background.jpg");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TEST_F(Pictures, TheDecoderMakesTheSizeTheScaleSays) {
    const QByteArray data = Farmhouse();
    EXPECT_EQ(DecodeJpeg(data, QSize(1920, 998)).size(), QSize(1936, 1296));
    EXPECT_EQ(DecodeJpeg(data, QSize(1280, 638)).size(), QSize(1452, 972));
    EXPECT_EQ(DecodeJpeg(data, QSize(1, 1)).size(), QSize(484, 324));
    EXPECT_EQ(DecodeJpeg(data, QSize(3840, 1996)).size(), kFarmhouse);
}

// How much detail an image holds: the mean difference between neighbouring pixels' grey.
double Detail(const QImage& image) {
    double sum = 0;
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int x = 0; x + 1 < image.width(); ++x) {
            const int here = qGray(image.pixel(x, y));
            sum += std::abs(qGray(image.pixel(x + 1, y)) - here) +
                   std::abs(qGray(image.pixel(x, y + 1)) - here);
        }
    return sum / double(image.width() - 1) / double(image.height() - 1);
}

class Sharpness : public support::AppTest, public ::testing::WithParamInterface<QSize> {};

// The copy on screen, stretched from the reduced decode, against the same stretch of the
// full-size decode: the same picture, its edges as sharp. libjpeg's reduced decode leaves out
// the frequencies the smaller size cannot hold, so the photograph's fine grain is a little
// smoother; the bound on the contrast lies between that and what a decode one eighth smaller,
// stretched up, keeps, so that a decode at too small a scale fails here.
TEST_P(Sharpness, OfTheCopyFromTheReducedDecodeIsThatOfTheFullOne) {
    const QSize size = GetParam();
    const QImage full =
        DecodeJpeg(Farmhouse()).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    TPicture photo(":/assets/background.jpg");
    const QImage ours =
        photo.Scaled(size, 1.0, false).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ours.size(), full.size());
    double difference = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            difference += std::abs(qGray(ours.pixel(x, y)) - qGray(full.pixel(x, y)));
    EXPECT_LT(difference / size.width() / size.height(), 2.5);
    EXPECT_GT(Detail(ours), 0.76 * Detail(full));
}

INSTANTIATE_TEST_SUITE_P(FieldSizes, Sharpness,
                         ::testing::Values(QSize(1920, 998), QSize(1280, 638), QSize(800, 518)));

// ---- Stretching the rows as they are decoded --------------------------------------------

// How two images of the same size differ: the largest difference of any channel, and how many
// pixels differ by more than one level.
struct Difference {
    int largest = 0;
    qint64 pixelsOverOne = 0;
};

Difference Compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            d.largest = std::max(d.largest, most);
            d.pixelsOverOne += most > 1;
        }
    return d;
}

// The same stretch drawn from the whole decoded picture at once.
QImage StretchedWhole(const QByteArray& data, const QSize& size) {
    const QImage decoded = DecodeJpeg(data, size);
    QImage copy(size, QImage::Format_RGB32);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(copy.rect(), decoded);
    return copy;
}

class BandedStretch : public support::AppTest, public ::testing::WithParamInterface<QSize> {};

// Band by band, the copy is the one drawn from the whole decoded picture: no seam where two
// bands meet (where Qt's fixed-point positions round the other way, a pixel is a level or two
// off), the first and last rows as at the picture's edges.
TEST_P(BandedStretch, GivesTheCopyTheWholeDecodedPictureGives) {
    const QByteArray data = Farmhouse();
    const QSize size = GetParam();
    const QImage banded = DecodeJpegStretched(data, size);
    ASSERT_EQ(banded.size(), size);
    EXPECT_EQ(banded.format(), QImage::Format_RGB32);
    const Difference d = Compare(banded, StretchedWhole(data, size));
    EXPECT_LE(d.largest, 3);
    EXPECT_LE(d.pixelsOverOne, qint64(size.width()) * size.height() / 10000);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BandedStretch,
    ::testing::Values(QSize(1920, 998),    // the field at 1920x1080, from 1936x1296
                      QSize(1280, 638),    // from 1452x972
                      QSize(600, 330),     // to just over half, from 968x648
                      QSize(3840, 1996),   // twice the density on 3840x2160, from full size
                      QSize(4000, 2700))); // larger than the picture: stretched up

// Where a pixel of the copy would span more than two decoded ones, bilinear drawing would skip
// rows: such a copy is scaled by area, as QImage::scaled does; one the decode makes exactly is
// the decode itself.
TEST_F(Pictures, AStretchBeyondBilinearReachIsScaledByArea) {
    const QByteArray data = Farmhouse();
    const QSize flat(1920, 200); // 1296 decoded rows into 200
    EXPECT_EQ(DecodeJpegStretched(data, flat),
              DecodeJpeg(data, flat).scaled(flat, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    EXPECT_EQ(DecodeJpegStretched(data, QSize(484, 324)), DecodeJpeg(data, QSize(484, 324)));
}

// Cut short part-way through its rows: libjpeg makes up the rest (a warning, not an error).
TEST_F(Pictures, AJpegCutShortIsStretchedToItsWholeSize) {
    const QByteArray data = Farmhouse();
    EXPECT_EQ(DecodeJpegStretched(data.left(data.size() / 2), {1920, 998}).size(),
              QSize(1920, 998));
}

} // namespace
