#include "ui/off_thread.h"

#include "ui/application.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/fsuid.h>
#include <utility>

namespace ui {

namespace {

// What the windows' thread and every worker share. Each worker keeps it alive for as long as it
// runs, so that one the program no longer waits for still finds it at the very end.
struct Job;
struct Letterbox {
    std::mutex mutex;
    std::condition_variable idle;
    QObject* receiver = nullptr; // where replies go; none once the application is gone
    int running = 0;             // works started and not yet finished
    // Workers waiting for their next work, and works handed to them: a thread is started
    // only when none waits.
    std::condition_variable handed;
    int waiting = 0;
    std::deque<Job*> jobs;
};

std::shared_ptr<Letterbox>& TheLetterbox() {
    static auto* box = new std::shared_ptr<Letterbox>(std::make_shared<Letterbox>());
    return *box; // never destroyed: a worker may finish while the program ends
}

struct Job {
    std::function<void()> work;
    std::function<void()> done;
    std::exception_ptr error;
    std::shared_ptr<Letterbox> box;
    uid_t fsuid;
    gid_t fsgid;
};

// The work's own file-system checks are made, and its lock waits and writes wait, on this
// stack: file calls need little of it, and a small one still starts where memory is short.
constexpr size_t kWorkerStack = size_t(1) << 20;

void Reply(Job& job) {
    Application->Dispatch([&job] {
        if (job.done)
            job.done();
        if (job.error)
            std::rethrow_exception(job.error);
    });
}

// The ids setfsuid() and setfsgid() answer with; asking for an impossible one changes nothing.
uid_t FileSystemUid() {
    return uid_t(::setfsuid(uid_t(-1)));
}
gid_t FileSystemGid() {
    return gid_t(::setfsgid(gid_t(-1)));
}

// Does one work as the thread that asked for it, and posts its reply.
void Finish(std::shared_ptr<Job> job) {
    if (FileSystemGid() != job->fsgid)
        ::setfsgid(job->fsgid);
    if (FileSystemUid() != job->fsuid)
        ::setfsuid(job->fsuid);
    try {
        job->work();
    } catch (...) {
        job->error = std::current_exception();
    }
    job->work = nullptr; // what it held goes here, not on the windows' thread
    Letterbox& box = *job->box;
    std::lock_guard lock(box.mutex);
    // Posted under the lock: the receiver cannot go while it is posted to.
    if (box.receiver)
        QMetaObject::invokeMethod(
            box.receiver, [job] { Reply(*job); }, Qt::QueuedConnection);
    --box.running;
    // Waiting for the next work from the moment its reply is on its way: a work asked for once
    // the reply has come always finds this thread, never a new one beside it.
    ++box.waiting;
    box.idle.notify_all();
}

// A worker: its first work, then each work handed to it while it waits.
void* RunJobs(void* first) {
    const std::shared_ptr<Letterbox> box = static_cast<Job*>(first)->box;
    Job* next = static_cast<Job*>(first);
    for (;;) {
        Finish(std::shared_ptr<Job>(next));
        std::unique_lock lock(box->mutex);
        box->handed.wait(lock, [&box] { return !box->jobs.empty(); });
        next = box->jobs.front();
        box->jobs.pop_front();
    }
    return nullptr;
}

bool StartThread(Job* job) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attributes, kWorkerStack);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attributes, RunJobs, job) == 0;
    ::pthread_attr_destroy(&attributes);
    return started;
}

} // namespace

void RunOffThread(std::function<void()> work, std::function<void()> done) {
    auto job = std::make_unique<Job>(Job{std::move(work), std::move(done), nullptr, TheLetterbox(),
                                         FileSystemUid(), FileSystemGid()});
    {
        Letterbox& box = *job->box;
        std::lock_guard lock(box.mutex);
        ++box.running;
        if (box.waiting > 0) {
            --box.waiting;
            box.jobs.push_back(job.release());
            box.handed.notify_one();
            return;
        }
    }
    // Nobody joins the thread: a work blocked in the kernel on a dead server must not keep the
    // program from ending. A thread that is done waits for the next work, so a game that saves
    // again saves from the same thread.
    if (StartThread(job.get())) {
        job.release(); // the worker's now
        return;
    }
    {
        std::lock_guard lock(job->box->mutex);
        --job->box->running;
        job->box->idle.notify_all();
    }
    std::exception_ptr error;
    try {
        job->work();
    } catch (...) {
        error = std::current_exception();
    }
    if (job->done)
        job->done();
    if (error)
        std::rethrow_exception(error);
}

void OpenOffThreadReplies(QObject* receiver) {
    const std::shared_ptr<Letterbox>& box = TheLetterbox();
    std::lock_guard lock(box->mutex);
    box->receiver = receiver;
}

void CloseOffThreadReplies() {
    const std::shared_ptr<Letterbox>& box = TheLetterbox();
    std::lock_guard lock(box->mutex);
    box->receiver = nullptr;
}

bool WaitForOffThreadWork(std::chrono::milliseconds atMost) {
    Letterbox& box = *TheLetterbox();
    std::unique_lock lock(box.mutex);
    return box.idle.wait_for(lock, atMost, [&box] { return box.running == 0; });
}

void WaitForOffThreadWork() {
    Letterbox& box = *TheLetterbox();
    std::unique_lock lock(box.mutex);
    box.idle.wait(lock, [&box] { return box.running == 0; });
}

} // namespace ui
