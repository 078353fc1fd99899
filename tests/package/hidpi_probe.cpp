// Reads screenshots of the playing field taken at scale 1 and 2 and tells whether the scale-2
// one is drawn at device resolution.
//
//   hidpi_probe find SHOT SCALE      finds gunslinger 1 (Image2, 81x81 logical, top 288) in SHOT;
//                                    exit 0 and its logical place when it is there and the
//                                    photograph is drawn behind it
//   hidpi_probe compare SHOT1 SHOT2  measures how many device pixels a hard edge spans in each
//                                    (the gunslinger's outline, the texts) and how much fine detail
//                                    the photograph keeps; exit 0 when scale 2 is as sharp as
//                                    scale 1, 1 when it is blurred
//
// An edge's span is its height divided by its steepest one-pixel step: 1 for an edge drawn in one
// pixel, 2 for the same edge enlarged twice. Every measure is also taken on the scale-1 screenshot
// enlarged twice, the picture a blurry upscaling would give, to show that the measures tell the
// two apart.
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The field as laid out at 96 dpi (game/Unit1_layout.cpp): Image2 starts at (504, 288), 81x81,
// and moves 10 pixels right a tick for 20 ticks; the bottom bars are 29 and 24 high.
constexpr int kTargetLeft = 504, kTargetTop = 288, kTargetSize = 81, kTargetStep = 10;
constexpr int kTargetTicks = 20;
constexpr int kFieldWidth = 1920, kFieldHeight = 1080;
constexpr int kBottomBar = 29, kHighscoreBar = 24;

QImage Load(const QString& file) {
    QImage image(file);
    if (image.isNull()) {
        std::fprintf(stderr, "hidpi_probe: cannot read %s\n", qPrintable(file));
        std::exit(2);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

double Luma(QRgb c) {
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

// Gunslinger 1 as the program draws it at a scale: white left out, smoothly scaled.
QImage Sprite(int scale) {
    QImage bitmap(QStringLiteral(":/assets/target1.bmp"));
    if (bitmap.isNull()) {
        std::fprintf(stderr, "hidpi_probe: the embedded target1.bmp is missing\n");
        std::exit(2);
    }
    QImage keyed = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = keyed.pixel(0, keyed.height() - 1) & 0xFFFFFF;
    for (int y = 0; y < keyed.height(); ++y)
        for (int x = 0; x < keyed.width(); ++x)
            if ((keyed.pixel(x, y) & 0xFFFFFF) == key)
                keyed.setPixel(x, y, 0);
    return keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(kTargetSize * scale, kTargetSize * scale, Qt::IgnoreAspectRatio,
                Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

struct Found {
    int left, top; // device pixels
    double error;  // mean difference per channel over the sprite's opaque pixels
};

// Searches the band the gunslinger moves in during its first two seconds, a little wider.
std::optional<Found> Locate(const QImage& shot, const QImage& sprite, int scale) {
    std::vector<QPoint> opaque;
    for (int y = 0; y < sprite.height(); y += 2)
        for (int x = 0; x < sprite.width(); x += 2)
            if (qAlpha(sprite.pixel(x, y)) == 255)
                opaque.emplace_back(x, y);
    const auto score = [&](int left, int top) {
        double sum = 0;
        for (const QPoint& p : opaque) {
            const QRgb a = sprite.pixel(p), b = shot.pixel(left + p.x(), top + p.y());
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        }
        return sum / (3.0 * double(opaque.size()));
    };
    std::optional<Found> best;
    const int slack = 4 * scale;
    for (int top = kTargetTop * scale - slack; top <= kTargetTop * scale + slack; ++top)
        for (int left = kTargetLeft * scale - slack;
             left <= (kTargetLeft + kTargetStep * kTargetTicks) * scale + slack; ++left) {
            if (left < 0 || top < 0 || left + sprite.width() > shot.width() ||
                top + sprite.height() > shot.height())
                continue;
            const double e = score(left, top);
            if (!best || e < best->error)
                best = Found{left, top, e};
        }
    if (!best || best->error > 12)
        return std::nullopt;
    return best;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The span of the outline's top and bottom edges, column by column: each goes from the
// photograph straight into the dark outline. Columns where the two differ little are skipped.
double OutlineSpan(const QImage& shot, const QImage& sprite, const Found& at, int scale,
                   int* samples) {
    std::vector<double> spans;
    const auto column = [&](int x, int y0, int dir) {
        // y0: the sprite's first row (going in dir) with any coverage; rows before it are clear.
        std::vector<double> outside;
        for (int j = 1; j <= 3; ++j) {
            const int y = y0 - dir * j;
            if (y < 0 || y >= sprite.height() || qAlpha(sprite.pixel(x, y)) != 0)
                return;
            outside.push_back(Luma(shot.pixel(at.left + x, at.top + y)));
        }
        const double background = Median(outside);
        double dark = background, steepest = 0;
        double previous = Luma(shot.pixel(at.left + x, at.top + y0 - dir));
        for (int j = 0; j <= 2 * scale + 1; ++j) {
            const int y = y0 + dir * j;
            if (y < 0 || y >= sprite.height())
                return;
            const double l = Luma(shot.pixel(at.left + x, at.top + y));
            dark = std::min(dark, l);
            steepest = std::max(steepest, previous - l);
            previous = l;
        }
        if (background - dark >= 60 && steepest > 0)
            spans.push_back((background - dark) / steepest);
    };
    for (int x = 0; x < sprite.width(); ++x) {
        int first = -1, last = -1;
        for (int y = 0; y < sprite.height(); ++y)
            if (qAlpha(sprite.pixel(x, y)) > 0) {
                if (first < 0)
                    first = y;
                last = y;
            }
        if (first < 0)
            continue;
        column(x, first, +1);
        column(x, last, -1);
    }
    *samples = int(spans.size());
    return Median(spans);
}

// The span of the glyph edges along rows of the two bottom lines (dark text on the white form):
// every run from near white to near black within a few pixels.
double TextSpan(const QImage& shot, int scale, int* samples) {
    std::vector<double> spans;
    const int top = (kFieldHeight - kBottomBar - kHighscoreBar) * scale;
    const int bottom = kFieldHeight * scale;
    for (int y = top; y < bottom; ++y) {
        std::vector<double> row(shot.width());
        for (int x = 0; x < shot.width(); ++x)
            row[x] = Luma(shot.pixel(x, y));
        for (int x = 1; x + 4 * scale < shot.width(); ++x) {
            if (!(row[x - 1] >= 200 && row[x] < 200))
                continue;
            // A falling edge starting at x: follow it while it falls.
            int end = x;
            double steepest = row[x - 1] - row[x];
            while (end + 1 < shot.width() && row[end + 1] < row[end] && end - x < 4 * scale) {
                steepest = std::max(steepest, row[end] - row[end + 1]);
                ++end;
            }
            if (row[end] <= 60)
                spans.push_back((row[x - 1] - row[end]) / steepest);
            x = end;
        }
    }
    *samples = int(spans.size());
    return Median(spans);
}

// Fine detail of the photograph: the mean difference between neighbouring device pixels, in
// 64x64 logical tiles over the field between the bars. Ratios of two screenshots are taken tile
// by tile and their median kept, so the gunslingers that differ between them do not count.
constexpr int kTile = 64, kTopBar = 29;

std::vector<double> PhotoDetail(const QImage& shot, int scale) {
    std::vector<double> tiles;
    for (int ty = kTopBar; ty + kTile <= kFieldHeight - kBottomBar - kHighscoreBar; ty += kTile)
        for (int tx = 0; tx + kTile <= kFieldWidth; tx += kTile) {
            double sum = 0;
            for (int y = ty * scale; y < (ty + kTile) * scale - 1; ++y)
                for (int x = tx * scale; x < (tx + kTile) * scale - 1; ++x) {
                    const double l = Luma(shot.pixel(x, y));
                    sum += std::abs(l - Luma(shot.pixel(x + 1, y))) +
                           std::abs(l - Luma(shot.pixel(x, y + 1)));
                }
            tiles.push_back(sum / (2.0 * (kTile * scale - 1) * (kTile * scale - 1)));
        }
    return tiles;
}

double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0.5)
            ratios.push_back(a[i] / b[i]);
    return Median(ratios);
}

struct Measures {
    Found target;
    double outline, text;
    std::vector<double> photo;
    int outlineSamples, textSamples;
};

std::optional<Measures> Measure(const char* name, const QImage& shot, int scale) {
    const QImage sprite = Sprite(scale);
    const auto found = Locate(shot, sprite, scale);
    if (!found) {
        std::printf("%-22s gunslinger 1 not found\n", name);
        return std::nullopt;
    }
    Measures m{*found, 0, 0, {}, 0, 0};
    m.outline = OutlineSpan(shot, sprite, *found, scale, &m.outlineSamples);
    m.text = TextSpan(shot, scale, &m.textSamples);
    m.photo = PhotoDetail(shot, scale);
    std::printf("%-22s gunslinger 1 at (%d,%d) logical, match error %.1f; outline span %.2f px "
                "(%d edges), text span %.2f px (%d edges)\n",
                name, found->left / scale, found->top / scale, found->error, m.outline,
                m.outlineSamples, m.text, m.textSamples);
    return m;
}

// The photograph is drawn once a square of it where no gunslinger goes (right of every path,
// low on the field) is no longer the field's white: on a busy machine the gunslingers can be on
// screen a while before it.
bool PhotographDrawn(const QImage& shot, int scale) {
    const QRect square(1600 * scale, 800 * scale, 32 * scale, 32 * scale);
    int white = 0;
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x)
            white += (shot.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    return white < square.width() * square.height() / 2;
}

// A gunslinger in the open is drawn from the very bitmap the probe scales, so it matches to
// within rounding; one partly behind another gunslinger matches several times worse, and its
// enlarged copy then cannot be found at all: such a screenshot is taken again.
constexpr double kInTheOpen = 2.0;

int Find(const char* file, int scale) {
    const QImage shot = Load(QString::fromLocal8Bit(file));
    if (!PhotographDrawn(shot, scale))
        return 1;
    const auto found = Locate(shot, Sprite(scale), scale);
    if (!found || found->error > kInTheOpen)
        return 1;
    std::printf("gunslinger 1 at (%d,%d) device, match error %.1f\n", found->left, found->top,
                found->error);
    return 0;
}

int Compare(const char* file1, const char* file2) {
    const QImage shot1 = Load(QString::fromLocal8Bit(file1));
    const QImage shot2 = Load(QString::fromLocal8Bit(file2));
    int failures = 0;
    const auto check = [&](bool ok, const char* what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
        failures += ok ? 0 : 1;
    };
    check(shot1.size() == QSize(kFieldWidth, kFieldHeight), "the scale-1 screen is 1920x1080");
    check(shot2.size() == QSize(2 * kFieldWidth, 2 * kFieldHeight),
          "the scale-2 screen is 3840x2160");
    if (failures)
        return 1;
    const QImage enlarged =
        shot1.scaled(shot2.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto one = Measure("scale 1:", shot1, 1);
    const auto two = Measure("scale 2:", shot2, 2);
    const auto up = Measure("scale 1 enlarged x2:", enlarged, 2);
    if (!one || !two || !up)
        return 1;

    // Layout: the same logical place at both scales, on the 10-pixel steps it moves by.
    const auto onItsPlace = [](const Found& f, int scale) {
        return f.top == kTargetTop * scale && f.left % scale == 0 &&
               (f.left / scale - kTargetLeft) % kTargetStep == 0;
    };
    check(onItsPlace(one->target, 1), "scale 1: gunslinger 1 sits on its 96-dpi place");
    check(onItsPlace(two->target, 2), "scale 2: gunslinger 1 sits on its 96-dpi place, doubled");
    check(one->outlineSamples >= 20 && two->outlineSamples >= 20 && one->textSamples >= 20 &&
              two->textSamples >= 20,
          "enough edges to measure");

    // The measures must tell sharp from blurred, or they prove nothing.
    check(up->outline >= 1.45 * one->outline, "enlarging scale 1 widens the outline's edges");
    check(up->text >= 1.45 * one->text, "enlarging scale 1 widens the glyphs' edges");
    const double thinned = MedianRatio(up->photo, one->photo);
    const double kept = MedianRatio(two->photo, up->photo);
    std::printf("photograph's detail: scale 1 enlarged / scale 1 = %.2f, scale 2 / scale 1 "
                "enlarged = %.2f (median over %zu tiles)\n",
                thinned, kept, one->photo.size());
    check(thinned <= 0.7, "enlarging scale 1 thins out the photograph's detail");

    // Scale 2 drawn at device resolution: edges as narrow as at scale 1, and more detail in the
    // photograph than the enlarged scale-1 picture has.
    check(two->outline <= 1.3 * one->outline, "the outline is as sharp at scale 2 as at scale 1");
    check(two->text <= 1.3 * one->text, "the texts are as sharp at scale 2 as at scale 1");
    check(kept >= 1.3, "the photograph at scale 2 has finer detail than scale 1 enlarged");
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "find" && argc == 4)
        return Find(argv[2], std::atoi(argv[3]));
    if (mode == "compare" && argc == 4)
        return Compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: hidpi_probe find SHOT SCALE | compare SHOT1 SHOT2\n");
    return 2;
}
