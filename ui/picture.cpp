#include "ui/picture.h"

#include "ui/jpeg_decoder.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QResource>

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace ui {

struct TPicture::Impl {
    bool jpeg = false;
    int width = 0, height = 0;
    Color key = clWhite;
    QByteArray jpegData; // kept to decode again once the full-size pixels have been let go
    mutable std::shared_future<QImage> decoded; // not valid once they have been let go

    // What a scaled copy was made for; the key colour matters only to a transparent one.
    struct Made {
        QSize size;
        bool transparent;
        Color key;
        bool Serves(const QSize& s, bool t, Color k) const {
            return size == s && transparent == t && (!t || key == k);
        }
    };
    // The one scaled copy in use; a control keeps its size, so one entry is all it needs.
    struct Cached : Made {
        QPixmap pixmap;
    };
    mutable std::optional<Cached> cache;
    // The copy being made on a worker for a size asked for ahead of the first paint.
    struct Prepared : Made {
        std::future<QImage> image;
    };
    mutable std::optional<Prepared> prepared;
};

namespace {

QByteArray ReadResource(const std::string& path) {
    // A picture stored as it is (a JPEG does not compress) is read where the program holds it,
    // without a copy on the way.
    const QResource resource(QString::fromStdString(path));
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                       qsizetype(resource.size()));
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Picture not found: " + path);
    return file.readAll();
}

QRgb ToQRgb(Color c) {
    return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

Color FromQRgb(QRgb c) {
    return RGB(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

// The key colour becomes fully transparent; everything else stays opaque.
QImage WithKeyLeftOut(const QImage& source, Color key) {
    QImage out = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb keyRgb = ToQRgb(key) & 0x00FFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == keyRgb)
                line[x] = 0;
    }
    return out;
}

// A worker runs at a lower priority than the windows' thread, so that on a busy (or a single)
// processor decoding and scaling never hold up what the windows have to show. (On Linux the
// nice value belongs to the thread.)
void YieldToTheWindows() {
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
}

// The picture at size, with the key colour left out when transparent is set.
QImage ScaledImage(const QImage& full, const QSize& size, bool transparent, Color key) {
    QImage source = transparent ? WithKeyLeftOut(full, key) : full;
    if (source.size() == size)
        return source;
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

TPicture::TPicture(const std::string& path) : d(std::make_unique<Impl>()) {
    QByteArray data = ReadResource(path);
    d->jpeg = data.startsWith("\xFF\xD8");
    if (d->jpeg) {
        // Only the header now; the pixels are decoded on a worker while start-up goes on.
        const QSize size = ReadJpegSize(data);
        d->width = size.width();
        d->height = size.height();
        d->jpegData = data;
        d->decoded = std::async(std::launch::async, [data] {
                         YieldToTheWindows();
                         return DecodeJpeg(data);
                     }).share();
    } else {
        QImage bitmap;
        if (!bitmap.loadFromData(data))
            throw std::runtime_error("Picture not readable: " + path);
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
        d->width = bitmap.width();
        d->height = bitmap.height();
        d->key = FromQRgb(bitmap.pixel(0, bitmap.height() - 1));
        std::promise<QImage> ready;
        ready.set_value(std::move(bitmap));
        d->decoded = ready.get_future().share();
    }
}

TPicture::~TPicture() = default;

bool TPicture::IsJpeg() const {
    return d->jpeg;
}
int TPicture::Width() const {
    return d->width;
}
int TPicture::Height() const {
    return d->height;
}
Color TPicture::TransparentColor() const {
    return d->key;
}
void TPicture::SetTransparentColor(Color color) {
    d->key = color;
}

QImage TPicture::Image() const {
    if (!d->decoded.valid()) {
        std::promise<QImage> ready;
        ready.set_value(DecodeJpeg(d->jpegData));
        d->decoded = ready.get_future().share();
    }
    return d->decoded.get();
}

const QPixmap& TPicture::Scaled(const QSize& size, double devicePixelRatio,
                                bool transparent) const {
    auto& c = d->cache;
    if (!c || !c->Serves(size, transparent, d->key)) {
        QImage scaled;
        auto& p = d->prepared;
        if (p && p->Serves(size, transparent, d->key)) {
            scaled = p->image.get(); // waits only if the worker is not done yet
            p.reset();
        } else {
            scaled = ScaledImage(Image(), size, transparent, d->key);
        }
        // The pixmap takes the pixels over; no copy of them is made.
        QPixmap pixmap = QPixmap::fromImage(std::move(scaled));
        pixmap.setDevicePixelRatio(devicePixelRatio);
        c = Impl::Cached{{size, transparent, d->key}, std::move(pixmap)};
    }
    return c->pixmap;
}

void TPicture::Prepare(const QSize& size, bool transparent) {
    // A bitmap is small and already there: scaling it when first drawn costs next to nothing.
    if (!d->jpeg || size.isEmpty() || (d->cache && d->cache->Serves(size, transparent, d->key)))
        return;
    // The picture is drawn from this copy from now on: the worker takes the full-size pixels
    // over (four bytes a pixel, tens of megabytes for a large photograph) and lets them go once
    // the copy is made.
    d->prepared = Impl::Prepared{
        {size, transparent, d->key},
        std::async(std::launch::async, [full = std::exchange(d->decoded, {}), data = d->jpegData,
                                        size, transparent, key = d->key]() mutable {
            YieldToTheWindows();
            const QImage image = full.valid() ? std::exchange(full, {}).get() : DecodeJpeg(data);
            return ScaledImage(image, size, transparent, key);
        })};
}

bool TPicture::Preparing() const {
    return d->prepared &&
           d->prepared->image.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

} // namespace ui
