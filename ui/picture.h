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
// pixels; that copy is made once per size and kept, so painting only blits. When the size is
// known before the first paint, Prepare has the worker make that copy right after decoding.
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
    // Once a copy is prepared, a JPEG's full-size pixels are let go as soon as it is made; asked
    // for after that, they are decoded again.
    QImage Image() const;

    // The picture smoothly scaled to size (device pixels), with the key colour left out when
    // transparent is set. The reference stays valid until the next call with another size.
    const QPixmap& Scaled(const QSize& size, double devicePixelRatio, bool transparent) const;

    // For a JPEG, starts making the copy that Scaled will be asked for (size in device pixels)
    // on a worker thread, once the picture is decoded; Scaled then takes it, waiting for it only
    // if it is not done yet. A later call replaces the request. A copy that does not fit what
    // Scaled is asked for (another size, another key colour) is not used. A bitmap, small and
    // already there, is scaled when first drawn.
    void Prepare(const QSize& size, bool transparent);
    // Whether a prepared copy is still being made.
    bool Preparing() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ui
