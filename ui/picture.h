#pragma once

#include "ui/types.h"

#include <memory>
#include <string>

class QImage;
class QPixmap;
class QSize;

namespace ui {

// A picture stored with a form: a JPEG photograph or a 24-bit bitmap. A JPEG is decoded once,
// at full size, on a worker thread that starts as soon as the picture is loaded, so the rest of
// start-up does not wait for it. Drawing asks for a copy scaled to the control's size in device
// pixels; that copy is made once per size and kept, so painting only blits.
class TPicture {
public:
    // path names an embedded resource, e.g. ":/assets/target1.bmp". Throws if it cannot be read.
    explicit TPicture(const std::string& path);
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    bool IsJpeg() const;
    int Width() const;
    int Height() const;

    // Pixels of exactly this colour are left out when drawn transparently. A bitmap starts with
    // the colour of its bottom-left pixel.
    Color TransparentColor() const;
    void SetTransparentColor(Color color);

    // The full-size picture in the painter's 32-bit format (waits for the decoder if needed).
    const QImage& Image() const;

    // The picture smoothly scaled to size (device pixels), with the key colour left out when
    // transparent is set. The reference stays valid until the next call with another size.
    const QPixmap& Scaled(const QSize& size, double devicePixelRatio, bool transparent) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ui
