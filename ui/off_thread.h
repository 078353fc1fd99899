#pragma once

#include <chrono>
#include <functional>

class QObject;

namespace ui {

// Runs work on a thread of its own, then done on the windows' thread through the application's
// Dispatch, and there throws again whatever work threw, after done: the error box comes as if
// work had run at the end of the handler that asked for it. Meanwhile the windows go on
// repainting and answering the player and the window manager, whatever work waits for: a lock,
// a disk, a server that has stopped answering. work must not touch a window.
// The work runs with the file-system ids of the thread that asked for it (Linux keeps them per
// thread), so it may do what that thread may. Where no thread can be started (too little
// memory), work and done run here and now instead, as a handler would run them.
// A work that is still running when the program ends is not waited for beyond what
// TApplication::Run gives it, and its done is never called.
void RunOffThread(std::function<void()> work, std::function<void()> done);

// --- For the application ----------------------------------------------------------------------

// The replies of RunOffThread are posted to receiver, which lives on the windows' thread, from
// Open until Close; a reply still on its way at Close is dropped with its done.
void OpenOffThreadReplies(QObject* receiver);
void CloseOffThreadReplies();

// Waits until no work runs any more, or atMost has passed; whether none runs.
bool WaitForOffThreadWork(std::chrono::milliseconds atMost);
// Waits until no work runs any more.
void WaitForOffThreadWork();

} // namespace ui
