#include "ui/form_widget.h"

#include "ui/control.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/pixel_buffer.h"
#include "ui/qt_text.h"
#include "ui/seams.h"
#include "ui/window_system.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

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

FormWidget::FormWidget(TForm& form) : form_(form) {
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted, so Qt need not clear first
    setMouseTracking(false);
    settle_.setSingleShot(true);
    settle_.setInterval(250);
    connect(&settle_, &QTimer::timeout, this, [this] {
        --settlesLeft_;
        form_.AlignToWorkArea();
    });
}

void FormWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (PaintWatcher)
        PaintWatcher(*this, event->region());
    // The form's colour goes only where no opaque picture covers it (on the playing field the
    // photograph covers all but the bars), so no pixel of a large window is written twice.
    QRegion covered;
    for (const TControl* c : form_.Controls()) {
        const auto* image = dynamic_cast<const TImage*>(c);
        if (image && image->Visible() && image->Opaque()) {
            const Rect& b = c->BoundsRect();
            covered += QRect(b.Left, b.Top, b.Width, b.Height);
        }
    }
    // One rectangle of what needs painting at a time, so that every control is drawn clipped to
    // a plain rectangle: Qt then copies whole rows, where a clip of several rectangles makes it
    // work scanline by scanline and hand those to its worker threads (a tick would wake them).
    for (const QRect& dirty : event->region()) {
        for (const QRect& r : QRegion(dirty) - covered)
            painter.fillRect(r, ToQColor(form_.Color()));
        for (const TControl* c : form_.Controls()) {
            const Rect& b = c->BoundsRect();
            const QRect part = QRect(b.Left, b.Top, b.Width, b.Height) & dirty;
            if (!c->Visible() || part.isEmpty())
                continue;
            painter.save();
            painter.setClipRect(part);
            c->Paint(painter);
            painter.restore();
        }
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

void FormWidget::KeepFrameGeometry(const QRect& outer) {
    outer_ = outer;
    fitsLeft_ = 8;
    FitFrame();
}

void FormWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitFrame();
    // A work-area window the window manager put elsewhere is aligned again, a few times at most,
    // once the window manager is done with this move. It is not asked again for full screen
    // here: a move comes while the window manager may be making the window full screen (weston
    // sets the state before the geometry), and asking then, off and on again, undoes that and
    // has it placed anew; that waits until the window manager has been quiet (below).
    if (isVisible() && realignsLeft_ > 0) {
        --realignsLeft_;
        QTimer::singleShot(0, this, [this] { form_.AlignToWorkArea(false); });
    }
    SettleLater();
}

// And once the window manager has been quiet for a moment, wherever it left the window: asking
// again makes moves of its own, and a cascade of them can use up the realignments above before
// the window manager is done (weston's X window manager under load leaves the playing field where
// it places a new window).
void FormWidget::SettleLater() {
    if (isVisible() && settlesLeft_ > 0)
        settle_.start(); // again from now, as long as moves keep coming
}

// Also once the window manager has been quiet for a moment after the window was shown: one that
// maps it where it likes and neither moves nor sizes it afterwards sends no event to act on.
void FormWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    SettleLater();
}

void FormWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Whatever size the window got (a compositor may give another than asked), the bars and
    // pictures take their places in it.
    form_.AlignControls();
    FitFrame();
    SettleLater();
}

void FormWidget::FitFrame() {
    // A window manager that will not give the size asked for is left with what it gave.
    if (outer_.isEmpty() || fitsLeft_ <= 0)
        return;
    --fitsLeft_;
    // The frame is only known once the window manager has framed the window; the client area
    // follows from it so that the outer rectangle stays where it was designed. A compositor
    // that places every window itself (Wayland) is left to place it.
    const QRect frame = frameGeometry();
    const bool framed = frame != geometry();
    const bool placeable = !OnWayland();
    if (framed && frame.size() == outer_.size() &&
        (!placeable || frame.topLeft() == outer_.topLeft())) {
        // It stands as designed: from now on, where the player moves it and what size they
        // give it stand.
        outer_ = QRect();
        return;
    }
    // A resize comes back here at once, and may find the design rectangle reached.
    const QRect outer = outer_;
    const QSize margins = frame.size() - size();
    const QSize client = outer.size() - margins;
    if (client != size() && client.isValid())
        resize(client);
    if (placeable && frame.topLeft() != outer.topLeft())
        move(outer.topLeft());
}

} // namespace ui
