#pragma once

#include <QByteArray>
#include <QImage>

namespace ui {

// Decodes a baseline or progressive JPEG with libjpeg straight into the painter's 32-bit
// format. With a size to cover (device pixels), libjpeg scales while decoding, in the frequency
// domain, to the smallest eighth of the picture's size that still covers it, so no pixel is
// made that the screen cannot show; without one, or for one larger than the picture, it decodes
// at full size. Throws std::runtime_error with libjpeg's message when the data is not a JPEG.
QImage DecodeJpeg(const QByteArray& data, const QSize& cover = {});

// The eighths (1 to 8) of a picture of this size that DecodeJpeg makes to cover that size.
int EighthsToCover(const QSize& picture, const QSize& cover);

// The picture's size from its header alone.
QSize ReadJpegSize(const QByteArray& data);

} // namespace ui
