/*
 * Drives a form as a user would and reads back what it painted. Boxes and paints are caught
 * through the hooks BoxAnswerer and PaintWatcher, whose handlers find their state in
 * function-local statics. Mouse and key events are built here and sent straight to the form's
 * widget, which handles them before the call returns, while calls given to RunSoon wait for the
 * event loop.
 */
#include "ui/testing.h"

#include "ui/form.h"
#include "ui/form_widget.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <map>
#include <utility>

namespace ui::testing {
namespace {

std::function<void(const BoxShown&)>& Answer() {
    static std::function<void(const BoxShown&)> answer;
    return answer;
}

void AnswerBox(BoxKind kind, const AnsiString& caption, const AnsiString& text) {
    Answer()({kind, caption, text});
}

// What each window's last paint covered.
std::map<const FormWidget*, QRegion>& LastPainted() {
    static std::map<const FormWidget*, QRegion> painted;
    return painted;
}

void RecordPaint(const FormWidget& window, const QRegion& region) {
    LastPainted()[&window] = region;
}

} // namespace

// The callable is stored before the hook is set, and an empty one clears the hook, so AnswerBox
// never invokes an empty std::function, which would throw.
void SetBoxAnswerer(std::function<void(const BoxShown&)> answer) {
    Answer() = std::move(answer);
    BoxAnswerer = Answer() ? AnswerBox : nullptr;
}

void SendMouse(TForm& form, MouseAction action, AnyButton button, int x, int y) {
    QWidget* w = form.Widget();
    const Qt::MouseButton qt = button == AnyButton::Left     ? Qt::LeftButton
                               : button == AnyButton::Right  ? Qt::RightButton
                               : button == AnyButton::Middle ? Qt::MiddleButton
                                                             : Qt::BackButton;
    const QEvent::Type type = action == MouseAction::Press         ? QEvent::MouseButtonPress
                              : action == MouseAction::DoubleClick ? QEvent::MouseButtonDblClick
                                                                   : QEvent::MouseButtonRelease;
    const QPointF local(x, y);
    // Qt reports the buttons still down after the event: a left press carries LeftButton, a left
    // release carries none.
    const Qt::MouseButtons held = action == MouseAction::Release ? Qt::NoButton : qt;
    QMouseEvent event(type, local, w->mapToGlobal(local), qt, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void SendCloseKey(TForm& form) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    QApplication::sendEvent(form.Widget(), &event);
}

void ProcessEvents() {
    QCoreApplication::processEvents();
}

void RunSoon(std::function<void()> call) {
    QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
}

void SetClientSize(TForm& form, int width, int height) {
    form.Widget()->resize(width, height);
    form.AlignControls();
}

std::vector<Rect> PaintedSinceLastCall(TForm& form) {
    const auto* widget = static_cast<const FormWidget*>(form.Widget());
    PaintWatcher = RecordPaint;
    // Dropping the old record first means only a paint run by the processEvents below counts.
    // Without one, the lookup creates an empty region and the list comes back empty.
    LastPainted().erase(widget);
    QCoreApplication::processEvents();
    std::vector<Rect> rects;
    for (const QRect& r : LastPainted()[widget])
        rects.push_back({r.x(), r.y(), r.width(), r.height()});
    return rects;
}

Snapshot Grab(TForm& form) {
    // ARGB32 makes each pixel one 32-bit 0xAARRGGBB word, which the cast of the scan line below
    // relies on.
    QImage image = form.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    Snapshot s{image.width(), image.height(), {}};
    s.Pixels.reserve(size_t(s.Width * s.Height));
    for (int y = 0; y < s.Height; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        s.Pixels.insert(s.Pixels.end(), line, line + s.Width);
    }
    return s;
}

} // namespace ui::testing
