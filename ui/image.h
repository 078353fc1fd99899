#pragma once

#include "ui/control.h"
#include "ui/pictures/picture.h"

#include <memory>

class QSize;

namespace ui {

// A picture control: draws its picture stretched to its rectangle, optionally leaving out the
// picture's key colour so that what lies below shows through.
class TImage : public TControl {
public:
    TImage(TForm& parent, const ControlLayout& layout);
    ~TImage() override;

    TPicture* Picture() const { return picture_.get(); }
    bool Transparent() const { return transparent_; }

    void Paint(QPainter& painter) const override;
    // Stretched, or no larger than its rectangle.
    bool PaintsInside() const override;

    // Has the copy of the picture for a rectangle of this size (in logical pixels, on a screen
    // of this pixel ratio) made ahead of the first paint, on a worker thread. A paint before it
    // is done does not wait for it: the rest of the window is painted, and the picture later.
    // Once it is done, the picture is painted again if a paint went without it.
    void Prepare(int width, int height, double devicePixelRatio) override;

    // Whether painting covers every pixel of the control's rectangle, so that nothing below it
    // needs painting first. A picture still being made covers nothing yet.
    bool Opaque() const override;
    // Its copy for the window may still be on its way from the workers.
    bool PaintsAhead() const override { return false; }

private:
    void PictureReady();

    QSize DeviceSize(int width, int height, double devicePixelRatio) const;

    std::unique_ptr<TPicture> picture_;
    bool stretch_;
    bool transparent_;
    // A paint found the picture not made yet and left its place to what lies below: the
    // picture is painted the moment it is ready.
    mutable bool owed_ = false;
};

} // namespace ui
