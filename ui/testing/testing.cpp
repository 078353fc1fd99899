/*
 * Puts the window layer under a test's control by filling its hooks (boxes, paints, picture
 * workers, picture memory, sound) with functions defined here, and by sending events straight to
 * the form's widget. The hook functions capture nothing, so what the test chose is kept in
 * function-local statics that the setters write and the hooks read. State that picture workers
 * share is guarded by a mutex. Holding, failing or answering lasts until a later call changes it.
 */
#include "ui/testing/testing.h"

#include "ui/form.h"
#include "ui/form_widget.h"
#include "ui/off_thread.h"
#include "ui/pictures/picture_worker.h"
#include "ui/pictures/pixel_buffer.h"
#include "ui/sound/sound.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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

// A later paint of the same window replaces the earlier region; the two are not united.
void RecordPaint(const FormWidget& window, const QRegion& region) {
    LastPainted()[&window] = region;
}

// The picture workers a test may hold back, and how many have not yet sent their copy on.
struct Workers {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int running = 0;
};
Workers& TheWorkers() {
    static Workers workers;
    return workers;
}

// A worker counts as running from Queued, before it may be held. With held set and three queued,
// running is 3 and each blocks at Starting; the wait releases the mutex, so more can still be
// queued. Once held is cleared, the Done steps bring running to 0.
void WatchPictureWork(WorkerStep step) {
    Workers& w = TheWorkers();
    std::unique_lock lock(w.mutex);
    switch (step) {
    case WorkerStep::Queued:
        ++w.running;
        break;
    case WorkerStep::Starting:
        w.changed.wait(lock, [&] { return !w.held; });
        break;
    case WorkerStep::Done:
        --w.running;
        // Held workers and FinishPictureWork wait on this one variable for different conditions,
        // so waking a single waiter could wake the wrong one.
        w.changed.notify_all();
        break;
    }
}

// Every worker is counted from the start, so that FinishPictureWork can wait for those a test
// did not hold back too.
[[maybe_unused]] const bool kWatchingPictureWork = (PictureWorkWatcher = WatchPictureWork, true);

} // namespace

void SetBoxAnswerer(std::function<void(const BoxShown&)> answer) {
    Answer() = std::move(answer);
    // Tested after the move, so that AnswerBox is installed only with a callable behind it;
    // calling an empty std::function would throw.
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
    // Qt reports the buttons down after the event, so a release no longer includes its own.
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

void DeactivateWindows() {
    // Qt 6.5 deprecates setting the active window from the program, which leaves it to the
    // window system; the offscreen one has no other way to have none.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(nullptr);
    QT_WARNING_POP
}

void RunSoon(std::function<void()> call) {
    // Queued even from the application's own thread, so this returns before call runs. The
    // application object must already exist.
    QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
}

void SetClientSize(TForm& form, int width, int height) {
    form.Widget()->resize(width, height);
    form.AlignControls();
}

std::vector<Rect> PaintedSinceLastCall(TForm& form) {
    const auto* widget = static_cast<const FormWidget*>(form.Widget());
    PaintWatcher = RecordPaint;
    // Drops what was painted earlier, so the result comes from the events run next. If they paint
    // nothing, the lookup below makes an empty region and the list is empty.
    LastPainted().erase(widget);
    QCoreApplication::processEvents();
    std::vector<Rect> rects;
    for (const QRect& r : LastPainted()[widget])
        rects.push_back({r.x(), r.y(), r.width(), r.height()});
    return rects;
}

Snapshot Grab(TForm& form) {
    // This format stores each pixel as one 32-bit 0xAARRGGBB value, which lets whole rows be
    // copied as uint32_t.
    QImage image = form.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    Snapshot s{image.width(), image.height(), {}};
    s.Pixels.reserve(size_t(s.Width * s.Height));
    for (int y = 0; y < s.Height; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        s.Pixels.insert(s.Pixels.end(), line, line + s.Width);
    }
    return s;
}

void HoldPictureWork() {
    std::lock_guard lock(TheWorkers().mutex);
    TheWorkers().held = true;
}

void FinishPictureWork() {
    Workers& w = TheWorkers();
    std::unique_lock lock(w.mutex);
    w.held = false;
    w.changed.notify_all();
    w.changed.wait(lock, [&] { return w.running == 0; });
}

void FinishOffThreadWork() {
    // A reply may start further work, so the zero wait asks whether any is left and the loop goes
    // round again.
    do {
        WaitForOffThreadWork();
        ProcessEvents(); // the replies were posted before their works counted as done
    } while (!WaitForOffThreadWork(std::chrono::milliseconds(0)));
}

namespace {

// Throws what std::thread's constructor throws when the system cannot start a thread.
std::thread NoThread(std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// The picture memory a test made scarce: how many buffers are still given, then how many fail.
struct Scarcity {
    std::mutex mutex;
    MemoryFault fault = MemoryFault::Withheld;
    int given = 0;
    int failing = 0;
};
Scarcity& TheScarcity() {
    static Scarcity scarcity;
    return scarcity;
}

// With given 2 and failing 1, two calls allocate, the third fails and the fourth allocates again.
// A negative failing is never counted down, so it never reaches the 0 that would end the failures.
void* ScarceMemory(size_t alignment, size_t bytes) {
    Scarcity& s = TheScarcity();
    MemoryFault fault;
    {
        std::lock_guard lock(s.mutex);
        if (s.given > 0 || s.failing == 0) {
            s.given = std::max(0, s.given - 1);
            return std::aligned_alloc(alignment, bytes);
        }
        if (s.failing > 0)
            --s.failing;
        fault = s.fault;
    }
    if (fault == MemoryFault::Thrown)
        throw std::bad_alloc();
    return nullptr;
}

} // namespace

void FailPictureThreads(bool fail) {
    PictureThreadStart = fail ? NoThread : nullptr;
}

// Replaces whatever was left of an earlier setting; given 0 and failing 0 make ScarceMemory simply
// allocate.
void FailPictureMemory(MemoryFault fault, int given, int failing) {
    Scarcity& s = TheScarcity();
    std::lock_guard lock(s.mutex);
    s.fault = fault;
    s.given = given;
    s.failing = failing;
    PixelMemory = ScarceMemory;
}

namespace {
std::function<void(const std::string&)>& Play() {
    static std::function<void(const std::string&)> play;
    return play;
}
void PlayThroughTest(const char* path) {
    Play()(path);
}
} // namespace

void SetSoundPlayer(std::function<void(const std::string& path)> play) {
    Play() = std::move(play);
    SoundPlayer = Play() ? PlayThroughTest : nullptr;
}

} // namespace ui::testing
