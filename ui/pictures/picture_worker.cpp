/*
 * Runs one make function on its own thread and passes the image, or the exception it threw, back
 * through a promise; Take empties the future, so it works once and Finished must not follow it.
 */
#include "ui/pictures/picture_worker.h"

#include "ui/pictures/box_on_the_way.h"

#include <QObject>

#include <chrono>
#include <exception>
#include <utility>

namespace ui {

WorkerHook PictureWorkWatcher = nullptr;

PictureWorker::PictureWorker(Make make, QObject* context, std::function<void()> done) {
    if (PictureWorkWatcher)
        PictureWorkWatcher(WorkerStep::Queued);
    std::promise<QImage> promise;
    copy_ = promise.get_future();
    thread_ = std::thread([promise = std::move(promise), make = std::move(make), context,
                           done = std::move(done)]() mutable {
        if (PictureWorkWatcher)
            PictureWorkWatcher(WorkerStep::Starting);
        const auto giveWay = [] { WaitWhileABoxIsOnTheWay(); };
        try {
            giveWay();
            promise.set_value(make(giveWay));
        } catch (...) {
            promise.set_exception(std::current_exception()); // Take reports it
        }
        // The copy is there before the windows' thread hears of it.
        if (done)
            QMetaObject::invokeMethod(context, done, Qt::QueuedConnection);
        if (PictureWorkWatcher)
            PictureWorkWatcher(WorkerStep::Done);
    });
}

// Nothing cancels make, so this blocks until it returns; a done already queued to context may
// still run afterwards.
PictureWorker::~PictureWorker() {
    if (thread_.joinable())
        thread_.join();
}

bool PictureWorker::Finished() const {
    // A zero wait only polls, so the caller is not held up.
    return copy_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QImage PictureWorker::Take() {
    return copy_.get();
}

} // namespace ui
