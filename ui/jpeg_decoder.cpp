#include "ui/jpeg_decoder.h"

#include "ui/pixel_buffer.h"

#include <csetjmp>
#include <cstdio>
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

QImage DecodeJpeg(const QByteArray& data, const QSize& cover) {
    QImage image;
    WithDecompressor(data, [&](jpeg_decompress_struct& cinfo) {
        // BGRA in memory is exactly QImage's RGB32 on a little-endian machine, so the decoder
        // writes the final pixels and no conversion pass follows.
        cinfo.out_color_space =
            QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        cinfo.scale_num =
            unsigned(EighthsToCover(QSize(int(cinfo.image_width), int(cinfo.image_height)), cover));
        cinfo.scale_denom = 8;
        jpeg_start_decompress(&cinfo);
        image = PixelBuffer(QSize(int(cinfo.output_width), int(cinfo.output_height)));
        if (image.isNull())
            ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    });
    return image;
}

} // namespace ui
