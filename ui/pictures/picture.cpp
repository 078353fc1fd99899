#include "ui/pictures/picture.h"

#include "ui/pictures/jpeg_decoder.h"
#include "ui/pictures/picture_worker.h"

#include <QFile>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QResource>

#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace ui {

struct TPicture::Impl {
    bool jpeg = false;
    int width = 0, height = 0;
    Color key = clWhite;
    QByteArray jpegData; // the compressed bytes, decoded again for another size
    bool mapped = false; // they are the program's own pages, not a copy on the heap
    QImage bitmap;       // a bitmap's pixels; a JPEG keeps none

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
    // Receives the worker's word that a copy is done, on the windows' thread. Declared before
    // the copy being made, so that it outlives the worker (which that copy's end joins).
    std::unique_ptr<QObject> notifier = std::make_unique<QObject>();
    // The copy being made on a worker for a size asked for ahead of the first paint.
    struct Prepared : Made {
        std::unique_ptr<PictureWorker> worker;
    };
    mutable std::optional<Prepared> prepared;
};

namespace {

QByteArray ReadResource(const std::string& path, bool& mapped) {
    // A picture stored as it is (a JPEG does not compress) is read where the program holds it,
    // without a copy on the way.
    const QResource resource(QString::fromStdString(path));
    mapped = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression;
    if (mapped)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                       qsizetype(resource.size()));
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Picture not found: " + path);
    return file.readAll();
}

// Once decoded, the compressed bytes are not needed until the picture is wanted at another size:
// their pages (megabytes of the program's file for a photograph) leave the process's memory and are
// read in again from the file only then.
void LetCompressedPagesGo(const QByteArray& data, bool mapped) {
    if (!mapped || data.isEmpty())
        return;
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = (uintptr_t(data.constData()) + page - 1) / page * page;
    const auto end = (uintptr_t(data.constData()) + uintptr_t(data.size())) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

QImage Decoded(const QByteArray& data, bool mapped, const QSize& cover) {
    QImage image = DecodeJpeg(data, cover);
    LetCompressedPagesGo(data, mapped);
    return image;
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

// The picture at size, with the key colour left out when transparent is set. The source is
// taken by value so that a caller handing it over lets its pixels go as soon as this is done.
QImage ScaledImage(QImage source, const QSize& size, bool transparent, Color key) {
    if (transparent)
        source = WithKeyLeftOut(std::exchange(source, {}), key);
    if (source.size() == size)
        return source;
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A JPEG's copy at size. An opaque one is stretched as it is decoded, so that the decoded
// picture never exists whole beside it; between bands, pause lets more urgent work go first.
QImage JpegCopy(const QByteArray& data, bool mapped, const QSize& size, bool transparent, Color key,
                const std::function<void()>& pause = {}) {
    QImage copy = transparent ? ScaledImage(DecodeJpeg(data, size), size, true, key)
                              : DecodeJpegStretched(data, size, pause);
    LetCompressedPagesGo(data, mapped);
    return copy;
}

} // namespace

TPicture::TPicture(const std::string& path) : d(std::make_unique<Impl>()) {
    QByteArray data = ReadResource(path, d->mapped);
    d->jpeg = data.startsWith("\xFF\xD8");
    if (d->jpeg) {
        // Only the header now: the pixels are decoded once the size they are drawn at is known.
        const QSize size = ReadJpegSize(data);
        d->width = size.width();
        d->height = size.height();
        d->jpegData = std::move(data);
    } else {
        if (!d->bitmap.loadFromData(data))
            throw std::runtime_error("Picture not readable: " + path);
        d->bitmap = d->bitmap.convertToFormat(QImage::Format_RGB32);
        d->width = d->bitmap.width();
        d->height = d->bitmap.height();
        d->key = FromQRgb(d->bitmap.pixel(0, d->bitmap.height() - 1));
    }
}

TPicture::~TPicture() = default;

int TPicture::Width() const {
    return d->width;
}
int TPicture::Height() const {
    return d->height;
}
void TPicture::SetTransparentColor(Color color) {
    d->key = color;
}

QImage TPicture::Image() const {
    return d->jpeg ? Decoded(d->jpegData, d->mapped, {}) : d->bitmap;
}

const QPixmap& TPicture::Scaled(const QSize& size, double devicePixelRatio,
                                bool transparent) const {
    auto& c = d->cache;
    if (!c || !c->Serves(size, transparent, d->key)) {
        c.reset(); // the copy for the old size goes before the new one is made
        QImage scaled;
        auto& p = d->prepared;
        if (p && p->Serves(size, transparent, d->key)) {
            // Taken out first: a copy that failed is not asked for again, the next paint makes
            // its own.
            const std::unique_ptr<PictureWorker> worker = std::move(p->worker);
            p.reset();
            scaled = worker->Take(); // waits only if the worker is not done yet
        } else {
            scaled = d->jpeg ? JpegCopy(d->jpegData, d->mapped, size, transparent, d->key)
                             : ScaledImage(d->bitmap, size, transparent, d->key);
        }
        // The pixmap takes the pixels over; no copy of them is made.
        QPixmap pixmap = QPixmap::fromImage(std::move(scaled));
        pixmap.setDevicePixelRatio(devicePixelRatio);
        c = Impl::Cached{{size, transparent, d->key}, std::move(pixmap)};
    }
    return c->pixmap;
}

bool TPicture::Prepare(const QSize& size, bool transparent, std::function<void()> ready) {
    // A bitmap is small and already there: scaling it when first drawn costs next to nothing.
    if (!d->jpeg || size.isEmpty() || (d->cache && d->cache->Serves(size, transparent, d->key)))
        return false;
    d->prepared.reset(); // an earlier request's worker is done with before this one starts
    auto make = [data = d->jpegData, mapped = d->mapped, size, transparent,
                 key = d->key](const std::function<void()>& pause) {
        return JpegCopy(data, mapped, size, transparent, key, pause);
    };
    auto worker =
        std::make_unique<PictureWorker>(std::move(make), d->notifier.get(), std::move(ready));
    // Without a thread the copy is made where it is first drawn, as a bitmap's is.
    if (!worker->Started())
        return false;
    d->prepared.emplace(Impl::Prepared{{size, transparent, d->key}, std::move(worker)});
    return true;
}

bool TPicture::Preparing() const {
    return d->prepared && !d->prepared->worker->Finished();
}

bool TPicture::Ready(const QSize& size, bool transparent) const {
    const auto& p = d->prepared;
    return !p || !p->Serves(size, transparent, d->key) || !Preparing();
}

} // namespace ui
