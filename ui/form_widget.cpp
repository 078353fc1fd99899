#include "ui/form_widget.h"

#include "ui/application.h"
#include "ui/control.h"
#include "ui/failure.h"
#include "ui/form.h"
#include "ui/pictures/pixel_buffer.h"
#include "ui/qt_text.h"
#include "ui/seams.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ui {

PaintHook PaintWatcher = nullptr;

namespace {

bool ToButton(Qt::MouseButton qt, MouseButton& button) {
    switch (qt) {
    case Qt::LeftButton:
        button = MouseButton::Left;
        return true;
    case Qt::RightButton:
        button = MouseButton::Right;
        return true;
    case Qt::MiddleButton:
        button = MouseButton::Middle;
        return true;
    default: // side buttons do nothing
        return false;
    }
}

ShiftState ToShift(const QMouseEvent& e) {
    ShiftState s = 0;
    const auto m = e.modifiers();
    if (m & Qt::ShiftModifier)
        s |= ssShift;
    if (m & Qt::AltModifier)
        s |= ssAlt;
    if (m & Qt::ControlModifier)
        s |= ssCtrl;
    const auto b = e.buttons();
    if (b & Qt::LeftButton)
        s |= ssLeft;
    if (b & Qt::RightButton)
        s |= ssRight;
    if (b & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

} // namespace

namespace {

QRect BoundsOf(const TControl& c) {
    const Rect& b = c.BoundsRect();
    return QRect(b.Left, b.Top, b.Width, b.Height);
}

void PaintClipped(QPainter& painter, const TControl& c, const QRect& clip) {
    painter.save();
    painter.setClipRect(clip);
    try {
        c.Paint(painter);
    } catch (...) {
        painter.restore();
        throw;
    }
    painter.restore();
}

// The text a failed paint is reported by; its copy must not fail in turn.
AnsiString FailureText(const std::exception& error) {
    try {
        return ExceptionText(error);
    } catch (...) {
        return "Out of memory"; // short enough to need no memory of its own
    }
}

} // namespace

FormWidget::FormWidget(TForm& form) : form_(form) {
    DropEarlyAccessible(*this);
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted, so Qt need not clear first
    setMouseTracking(false);
}

void FormWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!painter.isActive()) {
        // No drawing buffer to paint into (the system could not give it its memory): the window
        // would stay black, whatever it holds.
        PaintFailed("Out of system resources");
        return;
    }
    if (PaintWatcher)
        PaintWatcher(*this, event->region());
    // The form's colour goes only where no opaque picture covers it (a window-filling picture
    // leaves only its bars to the colour), so no pixel of a large window is written twice.
    QRegion covered;
    for (const TControl* c : form_.Controls())
        if (c->Visible() && c->Opaque())
            covered += BoundsOf(*c);
    // One rectangle of what needs painting at a time, so that every control is drawn clipped to
    // a plain rectangle: Qt then copies whole rows, where a clip of several rectangles makes it
    // work scanline by scanline and hand those to its worker threads (a tick would wake them).
    // A control that stays inside its own rectangle is drawn under that rectangle's clip; only
    // one that may draw beyond its edges is clipped to its part of it.
    // A control that cannot be drawn (no memory for its picture's copy) leaves its part in the
    // form's colour, and the others are drawn over it as usual.
    AnsiString failure;
    for (const QRect& dirty : event->region()) {
        painter.setClipRect(dirty);
        for (const QRect& r : QRegion(dirty) - covered)
            painter.fillRect(r, ToQColor(form_.Color()));
        for (const TControl* c : form_.Controls()) {
            const QRect part = BoundsOf(*c) & dirty;
            if (!c->Visible() || part.isEmpty())
                continue;
            try {
                if (c->PaintsInside())
                    c->Paint(painter);
                else
                    PaintClipped(painter, *c, part);
            } catch (const std::exception& error) {
                painter.fillRect(part, ToQColor(form_.Color()));
                if (failure.empty())
                    failure = FailureText(error);
            }
        }
    }
    if (!failure.empty())
        PaintFailed(failure);
    else if (paintTrouble_ == PaintTrouble::Reported)
        paintTrouble_ = PaintTrouble::None;
}

void FormWidget::PaintFailed(const AnsiString& text) {
    switch (paintTrouble_) {
    case PaintTrouble::Reporting: // the box that says so is on its way or open
        return;
    case PaintTrouble::Reported:
        // It came back with the first paint after the box: it would come back with every one.
        EndOnFailure(text);
    case PaintTrouble::None:
        break;
    }
    paintTrouble_ = PaintTrouble::Reporting;
    // The box opens after the paint, from the event loop: a box's own loop inside a paint would
    // paint this window again from within its paint.
    try {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                if (Application)
                    Application->ShowFailure(text);
                paintTrouble_ = PaintTrouble::Reported;
            },
            Qt::QueuedConnection);
    } catch (...) {
        EndOnFailure(text);
    }
}

void FormWidget::MakeBufferAhead(const QSize& size) {
    if (isVisible() || size.isEmpty())
        return;
    create(); // the window on the screen's side, not shown yet
    QBackingStore* store = backingStore();
    if (!store)
        return;
    store->resize(size);
    const QRect all(QPoint(0, 0), size);
    store->beginPaint(all);
    if (QPaintDevice* device = store->paintDevice()) {
        if (device->devType() == QInternal::Image) {
            auto* image = static_cast<QImage*>(device);
            FaultIn(image->bits(), image->sizeInBytes());
        }
        QPainter painter(device);
        painter.fillRect(all, ToQColor(form_.Color()));
        // The bars and every other text drawn once as well: the fonts are loaded and their
        // glyphs made now, while a box is on screen, instead of in the first paint and in the
        // windows made after the box, between the key that dismisses it and the first frame.
        // The first paint draws it all again where it belongs. Pictures are left to it: their
        // copies for the window's size may still be on their way from the workers.
        for (const TControl* c : form_.Controls())
            if (c->Visible() && c->PaintsAhead())
                PaintClipped(painter, *c, BoundsOf(*c));
    }
    store->endPaint();
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
    MouseButton button;
    if (ToButton(event->button(), button)) {
        const QPoint p = event->position().toPoint();
        form_.MouseDown(button, ToShift(*event), p.x(), p.y());
    }
}

// The second press of a double click is a press like any other.
void FormWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void FormWidget::mouseReleaseEvent(QMouseEvent* event) {
    MouseButton button;
    if (ToButton(event->button(), button)) {
        const QPoint p = event->position().toPoint();
        form_.MouseUp(button, ToShift(*event), p.x(), p.y());
    }
}

void FormWidget::keyPressEvent(QKeyEvent* event) {
    // The system's close key, also where no window manager is there to handle it.
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormWidget::closeEvent(QCloseEvent* event) {
    bool accept = true;
    form_.CloseRequested(accept);
    if (accept)
        event->accept();
    else
        event->ignore();
}

void FormWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (place_)
        place_->Moved();
}

void FormWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Whatever size the window got (a compositor may give another than asked), the bars and
    // pictures take their places in it.
    form_.AlignControls();
    if (place_)
        place_->Moved();
}

} // namespace ui
