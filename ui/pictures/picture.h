#pragma once

#include "ui/types.h"

#include <functional>
#include <memory>
#include <string>

class QImage;
class QPixmap;
class QSize;

namespace ui {

// A picture stored with a form: a JPEG photograph or a 24-bit bitmap. Drawing asks for a copy
// scaled to the control's size in device pixels; that copy is made once per size and kept, so
// painting only blits. A JPEG is decoded for the size it is drawn at: libjpeg makes the fewest
// pixels that still cover it, the copy is stretched from those, and every buffer on the way
// (the compressed bytes' pages, the decoded pixels) goes as soon as the next one exists. When the
// size is known before the first paint, Prepare has a worker make that copy meanwhile.
class TPicture {
public:
    // path names an embedded resource, e.g. ":/assets/target1.bmp". Throws if it cannot be read.
    explicit TPicture(const std::string& path);
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    int Width() const;
    int Height() const;

    // Pixels of exactly this colour are left out when drawn transparently. A bitmap starts with
    // the colour of its bottom-left pixel.
    void SetTransparentColor(Color color);

    // The full-size picture in the painter's 32-bit format. A JPEG keeps no full-size pixels:
    // each call decodes them.
    QImage Image() const;

    // The picture smoothly scaled to size (device pixels), with the key colour left out when
    // transparent is set. The reference stays valid until the next call with another size.
    const QPixmap& Scaled(const QSize& size, double devicePixelRatio, bool transparent) const;

    // For a JPEG, starts decoding and making the copy that Scaled will be asked for (size in
    // device pixels) on a worker thread (picture_worker.h) and returns true; Scaled then takes
    // it, waiting for it only if it is not done yet. Once it is done, ready runs on the windows'
    // thread, whether or not Scaled took it meanwhile. A later call replaces the request. A copy
    // that does not fit what Scaled is asked for (another size, another key colour) is not used.
    // A bitmap, small and already there, is scaled when first drawn: no worker, false. So is a
    // JPEG where no thread can be started.
    bool Prepare(const QSize& size, bool transparent, std::function<void()> ready = {});
    // Whether a prepared copy is still being made.
    bool Preparing() const;
    // Whether Scaled would answer at once for this size, without waiting for a worker.
    bool Ready(const QSize& size, bool transparent) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ui
