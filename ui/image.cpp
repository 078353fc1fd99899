#include "ui/image.h"

#include "ui/form.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace ui {

TImage::TImage(TForm& parent, const ControlLayout& layout)
    : TControl(parent, layout), stretch_(layout.Stretch), transparent_(layout.Transparent) {
    if (layout.Picture)
        picture_ = std::make_unique<TPicture>(layout.Picture);
}

TImage::~TImage() = default;

void TImage::Paint(QPainter& painter) const {
    if (!picture_)
        return;
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QSize logical =
        stretch_ ? QSize(Width(), Height()) : QSize(picture_->Width(), picture_->Height());
    if (logical.isEmpty())
        return;
    const QSize device(int(std::lround(logical.width() * dpr)),
                       int(std::lround(logical.height() * dpr)));
    painter.drawPixmap(Left(), Top(), picture_->Scaled(device, dpr, transparent_));
}

} // namespace ui
