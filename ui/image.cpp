/*
 * Paints a picture from a copy scaled to device pixels. Prepare asks for that copy ahead of time,
 * and Paint draws it if ready or else sets owed_ and leaves. PictureReady then invalidates the
 * control only if a paint went without the picture. Prepare and Paint both size the copy with
 * DeviceSize, so that for the same rectangle and ratio they ask for the same one.
 */
#include "ui/image.h"

#include "ui/form.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <utility>

namespace ui {

TImage::TImage(TForm& parent, const ControlLayout& layout)
    : TControl(parent, layout), stretch_(layout.Stretch), transparent_(layout.Transparent) {
    if (layout.Picture)
        picture_ = std::make_unique<TPicture>(layout.Picture);
}

TImage::~TImage() = default;

// Needs picture_, which both callers check first. A stretched 101 by 50 control at ratio 1.5 gives
// 151.5 by 75, rounded to 152 by 75.
QSize TImage::DeviceSize(int width, int height, double devicePixelRatio) const {
    const QSize logical =
        stretch_ ? QSize(width, height) : QSize(picture_->Width(), picture_->Height());
    return QSize(int(std::lround(logical.width() * devicePixelRatio)),
                 int(std::lround(logical.height() * devicePixelRatio)));
}

void TImage::Paint(QPainter& painter) const {
    if (!picture_)
        return;
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QSize device = DeviceSize(Width(), Height(), dpr);
    if (device.isEmpty())
        return;
    if (!picture_->Ready(device, transparent_)) {
        owed_ = true;
        return;
    }
    painter.drawPixmap(Left(), Top(), picture_->Scaled(device, dpr, transparent_));
}

// Without a picture nothing is painted, which counts as inside.
bool TImage::PaintsInside() const {
    return !picture_ || stretch_ ||
           (picture_->Width() <= Width() && picture_->Height() <= Height());
}

void TImage::Prepare(int width, int height, double devicePixelRatio) {
    if (picture_)
        picture_->Prepare(DeviceSize(width, height, devicePixelRatio), transparent_,
                          [this] { PictureReady(); });
}

void TImage::PictureReady() {
    if (std::exchange(owed_, false))
        Invalidate();
}

bool TImage::Opaque() const {
    // Both kinds of picture are opaque; a picture that is not stretched may leave part of the
    // rectangle uncovered.
    return picture_ && !transparent_ && !picture_->Preparing() &&
           (stretch_ || (picture_->Width() >= Width() && picture_->Height() >= Height()));
}

} // namespace ui
