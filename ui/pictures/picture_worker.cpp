#include "ui/pictures/picture_worker.h"

#include "ui/pictures/box_on_the_way.h"

#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace ui {

WorkerHook PictureWorkWatcher = nullptr;
ThreadStart PictureThreadStart = nullptr;

PictureWorker::PictureWorker(Make make, QObject* context, std::function<void()> done) {
    if (PictureWorkWatcher)
        PictureWorkWatcher(WorkerStep::Queued);
    // Shared, so that the work is a std::function the thread's starter may take.
    auto promise = std::make_shared<std::promise<QImage>>();
    copy_ = promise->get_future();
    std::function<void()> work = [promise, make = std::move(make), context,
                                  done = std::move(done)]() mutable {
        if (PictureWorkWatcher)
            PictureWorkWatcher(WorkerStep::Starting);
        const auto giveWay = [] { WaitWhileABoxIsOnTheWay(); };
        try {
            giveWay();
            promise->set_value(make(giveWay));
        } catch (...) {
            promise->set_exception(std::current_exception()); // Take reports it
        }
        // The copy is there before the windows' thread hears of it.
        if (done)
            QMetaObject::invokeMethod(context, done, Qt::QueuedConnection);
        if (PictureWorkWatcher)
            PictureWorkWatcher(WorkerStep::Done);
    };
    try {
        thread_ =
            PictureThreadStart ? PictureThreadStart(std::move(work)) : std::thread(std::move(work));
    } catch (const std::system_error&) {
        // No thread to be had (the process is out of memory or of threads): this worker never
        // runs, and its owner makes the copy itself.
        if (PictureWorkWatcher)
            PictureWorkWatcher(WorkerStep::Done);
    }
}

// Nothing cancels make, so this blocks until it returns; a done already queued to context may
// still run afterwards.
PictureWorker::~PictureWorker() {
    if (thread_.joinable())
        thread_.join();
}

bool PictureWorker::Started() const {
    return thread_.joinable();
}

bool PictureWorker::Finished() const {
    // A zero wait only polls, so the caller is not held up.
    return copy_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QImage PictureWorker::Take() {
    return copy_.get();
}

} // namespace ui
