#include "ui/picture.h"

#include "ui/jpeg_decoder.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

#include <future>
#include <optional>
#include <stdexcept>

namespace ui {

struct TPicture::Impl {
    bool jpeg = false;
    int width = 0, height = 0;
    Color key = clWhite;
    mutable std::shared_future<QImage> decoded;

    // The one scaled copy in use; a control keeps its size, so one entry is all it needs.
    struct Cached {
        QSize size;
        bool transparent;
        Color key;
        QPixmap pixmap;
    };
    mutable std::optional<Cached> cache;
};

namespace {

QByteArray ReadResource(const std::string& path) {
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

} // namespace

TPicture::TPicture(const std::string& path) : d(std::make_unique<Impl>()) {
    QByteArray data = ReadResource(path);
    d->jpeg = data.startsWith("\xFF\xD8");
    if (d->jpeg) {
        // Only the header now; the pixels are decoded on a worker while start-up goes on.
        const QSize size = ReadJpegSize(data);
        d->width = size.width();
        d->height = size.height();
        d->decoded = std::async(std::launch::async, [data] { return DecodeJpeg(data); }).share();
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

const QImage& TPicture::Image() const {
    return d->decoded.get();
}

const QPixmap& TPicture::Scaled(const QSize& size, double devicePixelRatio,
                                bool transparent) const {
    auto& c = d->cache;
    if (!c || c->size != size || c->transparent != transparent ||
        (transparent && c->key != d->key)) {
        const QImage& full = Image();
        QImage source = transparent ? WithKeyLeftOut(full, d->key) : full;
        QImage scaled = source.size() == size
                            ? source
                            : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPixmap pixmap = QPixmap::fromImage(std::move(scaled));
        pixmap.setDevicePixelRatio(devicePixelRatio);
        c = Impl::Cached{size, transparent, d->key, std::move(pixmap)};
    }
    return c->pixmap;
}

} // namespace ui
