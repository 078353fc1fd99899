#pragma once

#include "ui/control.h"
#include "ui/picture.h"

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
    bool Stretch() const { return stretch_; }
    bool Transparent() const { return transparent_; }

    void Paint(QPainter& painter) const override;

    // Has the copy of the picture for a rectangle of this size (in logical pixels, on a screen
    // of this pixel ratio) made ahead of the first paint, on a worker thread.
    void Prepare(int width, int height, double devicePixelRatio);
    // Whether that copy is still being made.
    bool Preparing() const;

    // Whether painting covers every pixel of the control's rectangle, so that nothing below it
    // needs painting first.
    bool Opaque() const;

private:
    QSize DeviceSize(int width, int height, double devicePixelRatio) const;

    std::unique_ptr<TPicture> picture_;
    bool stretch_;
    bool transparent_;
};

} // namespace ui
