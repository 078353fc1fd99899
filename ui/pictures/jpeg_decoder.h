#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>

namespace ui {

// Decodes a baseline or progressive JPEG with libjpeg straight into the painter's 32-bit
// format. With a size to cover (device pixels), libjpeg scales while decoding, in the frequency
// domain, to the smallest eighth of the picture's size that still covers it, so no pixel is
// made that the screen cannot show; without one, or for one larger than the picture, it decodes
// at full size. Throws std::runtime_error with libjpeg's message when the data is not a JPEG.
QImage DecodeJpeg(const QByteArray& data, const QSize& cover = {});

// The picture decoded and stretched to exactly size (device pixels). Where the eighth that
// covers size leaves no pixel of the copy spanning more than two decoded ones either way, the
// rows are stretched as libjpeg makes them, a band at a time, with Qt's bilinear drawing, so the
// decoded picture never exists whole; otherwise it is decoded whole and scaled by area as
// QImage::scaled does. Between bands it calls betweenBands, if given. Throws as DecodeJpeg does.
QImage DecodeJpegStretched(const QByteArray& data, const QSize& size,
                           const std::function<void()>& betweenBands = {});

// The eighths (1 to 8) of a picture of this size that DecodeJpeg makes to cover that size.
int EighthsToCover(const QSize& picture, const QSize& cover);

// The picture's size from its header alone.
QSize ReadJpegSize(const QByteArray& data);

} // namespace ui
