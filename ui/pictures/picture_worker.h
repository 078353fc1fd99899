#pragma once

#include <QImage>

#include <functional>
#include <future>
#include <thread>

class QObject;

namespace ui {

// One picture copy made on a thread of its own, giving way to a box on its way to the screen
// before it starts and between its steps. It runs at the windows' own priority: once the box is
// on screen the windows have nothing more pressing than the copy a window will show, and at a
// lower one every busy program on the machine would go first, the window waiting for its
// picture all that time.
class PictureWorker {
public:
    // The steps of making a copy, told where to pause.
    using Make = std::function<QImage(const std::function<void()>& pause)>;

    // Starts make on the worker. Once the copy is made (or failed), done runs on the thread of
    // context, which must outlive this worker. Where no thread can be started the worker is
    // made all the same, not Started, and neither make nor done ever runs.
    PictureWorker(Make make, QObject* context, std::function<void()> done);
    // Waits for the worker to end.
    ~PictureWorker();
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    // Whether its thread runs or ran; a worker that never started has no copy to give.
    bool Started() const;
    // Whether the copy is made (or failed).
    bool Finished() const;
    // The copy, waiting for it if it is not made yet; rethrows what making it threw.
    QImage Take();

private:
    std::future<QImage> copy_;
    std::thread thread_;
};

// While set, told of each picture worker: queued (on the windows' thread, before it starts),
// starting (on the worker, which it may hold back) and done (its copy made and sent on). Empty
// in the program; the layer's testing library (ui/testing/testing.h) fills it.
enum class WorkerStep { Queued, Starting, Done };
using WorkerHook = void (*)(WorkerStep step);
extern WorkerHook PictureWorkWatcher;

// While set, starts each worker's thread in place of std::thread, and like it throws
// std::system_error where no thread can be had. Empty in the program; the layer's testing
// library fills it.
using ThreadStart = std::thread (*)(std::function<void()> body);
extern ThreadStart PictureThreadStart;

} // namespace ui
