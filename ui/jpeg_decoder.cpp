#include "ui/jpeg_decoder.h"

#include "ui/pixel_buffer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace ui {
namespace {

// libjpeg reports fatal errors through a callback that must not return; jumping back out is
// the documented way, since C++ exceptions must not cross the C library.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr, int) {} // warnings about slightly damaged data are not fatal

// Runs body on a decompressor reading data; libjpeg's errors become std::runtime_error.
template <class Body> void WithDecompressor(const QByteArray& data, Body body) {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error(std::string("JPEG: ") + err.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    body(cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// libjpeg's own rounding of a scaled dimension.
int Scaled(int full, int eighths) {
    return int((long(full) * eighths + 7) / 8);
}

} // namespace

int EighthsToCover(const QSize& picture, const QSize& cover) {
    if (cover.isEmpty())
        return 8;
    for (int eighths = 1; eighths < 8; ++eighths)
        if (Scaled(picture.width(), eighths) >= cover.width() &&
            Scaled(picture.height(), eighths) >= cover.height())
            return eighths;
    return 8;
}

QSize ReadJpegSize(const QByteArray& data) {
    QSize size;
    WithDecompressor(data, [&](jpeg_decompress_struct& cinfo) {
        size = QSize(int(cinfo.image_width), int(cinfo.image_height));
    });
    return size;
}

namespace {

// Sets the decoder to the eighth that covers cover and returns the size it will make. BGRA in
// memory is exactly QImage's RGB32 on a little-endian machine, so the decoder writes the final
// pixels and no conversion pass follows.
QSize SetOutput(jpeg_decompress_struct& cinfo, const QSize& cover) {
    cinfo.out_color_space =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    cinfo.scale_num =
        unsigned(EighthsToCover(QSize(int(cinfo.image_width), int(cinfo.image_height)), cover));
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    return QSize(int(cinfo.output_width), int(cinfo.output_height));
}

// Decodes every row, once decoding has started, into image (made here, at the output's size).
void ReadWhole(jpeg_decompress_struct& cinfo, QImage& image) {
    image = PixelBuffer(QSize(int(cinfo.output_width), int(cinfo.output_height)));
    if (image.isNull())
        ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
}

// No pixel of the copy spans more than two of the source's either way (any enlargement, or a
// shrink to no less than half): there Qt's bilinear drawing gives the copy its area-averaging
// scale gives, and it needs only the two source rows around each row of the copy.
bool WithinBilinearReach(const QSize& from, const QSize& to) {
    return 2 * to.width() >= from.width() && 2 * to.height() >= from.height();
}

constexpr int kCopyRowsPerBand = 32;

} // namespace

QImage DecodeJpeg(const QByteArray& data, const QSize& cover) {
    QImage image;
    WithDecompressor(data, [&](jpeg_decompress_struct& cinfo) {
        SetOutput(cinfo, cover);
        jpeg_start_decompress(&cinfo);
        ReadWhole(cinfo, image);
    });
    return image;
}

QImage DecodeJpegStretched(const QByteArray& data, const QSize& size,
                           const std::function<void()>& betweenBands) {
    // What lives across libjpeg's calls is made out here: an error jumps back over the body.
    QImage copy, band, whole;
    std::optional<QPainter> painter;
    WithDecompressor(data, [&](jpeg_decompress_struct& cinfo) {
        const QSize decoded = SetOutput(cinfo, size);
        jpeg_start_decompress(&cinfo);
        if (decoded == size || !WithinBilinearReach(decoded, size)) {
            ReadWhole(cinfo, whole);
            return;
        }
        const int width = decoded.width(), height = decoded.height();
        copy = PixelBuffer(size);
        if (copy.isNull())
            ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
        // Each band of the copy's rows is drawn from the decoded rows its bilinear samples read,
        // around (y + 0.5) * scale - 0.5 for row y, one more on either side for the rounding.
        const double scale = double(height) / size.height();
        const auto sourceRow = [&](double y) {
            return std::clamp(int(std::floor((y + 0.5) * scale - 0.5)), 0, height - 1);
        };
        band = QImage(width, int(std::ceil(kCopyRowsPerBand * scale)) + 6, QImage::Format_RGB32);
        if (band.isNull())
            ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
        painter.emplace(&copy);
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        int bandTop = 0, bandRows = 0; // the decoded rows the band holds
        for (int top = 0; top < size.height(); top += kCopyRowsPerBand) {
            if (betweenBands)
                betweenBands();
            const int bottom = std::min(size.height(), top + kCopyRowsPerBand);
            const int first = std::max(0, sourceRow(top) - 1);
            const int last = std::min(height - 1, sourceRow(bottom - 1) + 2);
            // The rows still needed move to the top of the band; the next rows are decoded
            // after them.
            const int kept = std::max(0, bandTop + bandRows - first);
            if (kept > 0 && first > bandTop)
                std::memmove(band.scanLine(0), band.scanLine(first - bandTop),
                             size_t(kept) * size_t(band.bytesPerLine()));
            bandTop = kept > 0 ? first : int(cinfo.output_scanline);
            bandRows = kept > 0 ? kept : 0;
            while (bandTop + bandRows <= last) {
                JSAMPROW row = band.scanLine(bandRows);
                jpeg_read_scanlines(&cinfo, &row, 1);
                ++bandRows;
            }
            const QImage rows(band.constBits(), width, bandRows, band.bytesPerLine(),
                              QImage::Format_RGB32);
            painter->drawImage(QRectF(0, top, size.width(), bottom - top), rows,
                               QRectF(0, top * scale - bandTop, width, (bottom - top) * scale));
        }
        painter.reset();
        // libjpeg finishes only once every row has been read.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = band.scanLine(0);
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    });
    if (whole.isNull())
        return copy;
    return whole.size() == size
               ? whole
               : whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace ui
