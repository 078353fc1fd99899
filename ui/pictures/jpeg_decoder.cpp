#include "ui/pictures/jpeg_decoder.h"

#include "ui/pictures/pixel_buffer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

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

// Runs one call into libjpeg, which may jump back here on an error. The jump lands in this
// frame, and neither it nor call holds anything with a destructor, so nothing is skipped that
// C++ would have destroyed; the error is thrown once the jump is over.
template <class Call> void Guarded(ErrorManager& err, const Call& call) {
    if (setjmp(err.jump))
        throw std::runtime_error(std::string("JPEG: ") + err.message);
    call();
}

// libjpeg's decompressor and its error manager, destroyed with whatever libjpeg made in it, also
// when making it failed halfway.
struct DecompressorState {
    DecompressorState() = default;
    ~DecompressorState() { jpeg_destroy_decompress(&cinfo); }
    DecompressorState(const DecompressorState&) = delete;
    DecompressorState& operator=(const DecompressorState&) = delete;

    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
};

// A decompressor reading data, its header read. Each of libjpeg's calls goes through Guarded,
// so that whatever the caller holds between them (pictures, painters) is destroyed as usual
// when one fails.
class Decompressor {
public:
    explicit Decompressor(const QByteArray& data) {
        s_.cinfo.err = jpeg_std_error(&s_.err.pub);
        s_.err.pub.error_exit = OnError;
        s_.err.pub.emit_message = OnMessage;
        Guarded(s_.err, [&] {
            jpeg_create_decompress(&s_.cinfo);
            jpeg_mem_src(&s_.cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<unsigned long>(data.size()));
            jpeg_read_header(&s_.cinfo, TRUE);
        });
    }

    jpeg_decompress_struct& Info() { return s_.cinfo; }
    void Start() {
        Guarded(s_.err, [&] { jpeg_start_decompress(&s_.cinfo); });
    }
    void ReadRow(uchar* row) {
        Guarded(s_.err, [&] {
            JSAMPROW rows[] = {row};
            jpeg_read_scanlines(&s_.cinfo, rows, 1);
        });
    }
    // libjpeg finishes only once every row has been read: the rows left go through scratch.
    void Finish(uchar* scratch) {
        while (s_.cinfo.output_scanline < s_.cinfo.output_height)
            ReadRow(scratch);
        Guarded(s_.err, [&] { jpeg_finish_decompress(&s_.cinfo); });
    }

private:
    // A member, so that a constructor that throws still destroys it.
    DecompressorState s_;
};

// A buffer libjpeg's rows go into, or the error a decoder gives when there is no memory for it.
QImage Allocated(QImage image) {
    if (image.isNull())
        throw std::runtime_error("JPEG: Insufficient memory for the picture");
    return image;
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
    Decompressor jpeg(data);
    return QSize(int(jpeg.Info().image_width), int(jpeg.Info().image_height));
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

// Decodes every row, once decoding has started, into a picture made at the output's size.
QImage ReadWhole(Decompressor& jpeg) {
    const jpeg_decompress_struct& cinfo = jpeg.Info();
    QImage image = Allocated(PixelBuffer(QSize(int(cinfo.output_width), int(cinfo.output_height))));
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg.ReadRow(image.scanLine(int(cinfo.output_scanline)));
    jpeg.Finish(nullptr);
    return image;
}

// No pixel of the copy spans more than two of the source's either way (any enlargement, or a
// shrink to no less than half): there Qt's bilinear drawing gives the copy its area-averaging
// scale gives, and it needs only the two source rows around each row of the copy.
bool WithinBilinearReach(const QSize& from, const QSize& to) {
    return 2 * to.width() >= from.width() && 2 * to.height() >= from.height();
}

// The copy is drawn a band of its rows at a time: few enough rows that the decoded rows a band
// reads stay in the processor's cache from decoding to drawing and the worker can give way to a
// box between bands without keeping it waiting, enough that each band's drawing call is cheap
// beside the rows it draws.
constexpr int kCopyRowsPerBand = 32;
// Beyond the ceil(kCopyRowsPerBand * scale) decoded rows a band's share covers, it holds the rows
// its samples reach, one above and two below (first and last in DecodeJpegStretched), up to two
// more where the ends of its share fall between decoded rows, and one to spare.
constexpr int kBandRowsBeyondItsShare = 6;

} // namespace

QImage DecodeJpeg(const QByteArray& data, const QSize& cover) {
    Decompressor jpeg(data);
    SetOutput(jpeg.Info(), cover);
    jpeg.Start();
    return ReadWhole(jpeg);
}

QImage DecodeJpegStretched(const QByteArray& data, const QSize& size,
                           const std::function<void()>& betweenBands) {
    Decompressor jpeg(data);
    const jpeg_decompress_struct& cinfo = jpeg.Info();
    const QSize decoded = SetOutput(jpeg.Info(), size);
    jpeg.Start();
    if (decoded == size || !WithinBilinearReach(decoded, size)) {
        const QImage whole = ReadWhole(jpeg);
        return whole.size() == size
                   ? whole
                   : whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const int width = decoded.width(), height = decoded.height();
    QImage copy = Allocated(PixelBuffer(size));
    // Each band of the copy's rows is drawn from the decoded rows its bilinear samples read,
    // around (y + 0.5) * scale - 0.5 for row y, one more on either side for the rounding.
    const double scale = double(height) / size.height();
    const auto sourceRow = [&](double y) {
        return std::clamp(int(std::floor((y + 0.5) * scale - 0.5)), 0, height - 1);
    };
    QImage band =
        Allocated(QImage(width, int(std::ceil(kCopyRowsPerBand * scale)) + kBandRowsBeyondItsShare,
                         QImage::Format_RGB32));
    {
        QPainter painter(&copy);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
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
            while (bandTop + bandRows <= last)
                jpeg.ReadRow(band.scanLine(bandRows++));
            const QImage rows(band.constBits(), width, bandRows, band.bytesPerLine(),
                              QImage::Format_RGB32);
            painter.drawImage(QRectF(0, top, size.width(), bottom - top), rows,
                              QRectF(0, top * scale - bandTop, width, (bottom - top) * scale));
        }
    }
    jpeg.Finish(band.scanLine(0));
    return copy;
}

} // namespace ui
