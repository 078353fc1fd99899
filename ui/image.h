#pragma once

#include "ui/control.h"
#include "ui/picture.h"

#include <memory>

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

private:
    std::unique_ptr<TPicture> picture_;
    bool stretch_;
    bool transparent_;
};

} // namespace ui
