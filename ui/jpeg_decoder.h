#pragma once

#include <QByteArray>
#include <QImage>

namespace ui {

// Decodes a baseline or progressive JPEG with libjpeg straight into the painter's 32-bit
// format. Throws std::runtime_error with libjpeg's message when the data is not a JPEG.
QImage DecodeJpeg(const QByteArray& data);

// The picture's size from its header alone.
QSize ReadJpegSize(const QByteArray& data);

} // namespace ui
