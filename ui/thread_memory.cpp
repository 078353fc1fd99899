#include "ui/thread_memory.h"

#include <malloc.h>
#include <pthread.h>

namespace ui {
namespace {

// Far more than any of the program's threads uses (Qt's event reader and session bus, the sound
// server's, the picture workers), where the C library would give each the main thread's 8 MiB.
constexpr size_t kThreadStack = size_t(1) << 20;

} // namespace

void KeepThreadsSmall() {
    // The C library gives each thread that allocates a pool of its own and reserves 64 MiB of
    // address space for it, and every thread stack is writable memory from the start: a few
    // threads that hardly allocate would take more of a memory limit than the windows and the
    // photograph. One shared pool costs these threads nothing they would notice.
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) != 0)
        return;
    if (pthread_attr_setstacksize(&attributes, kThreadStack) == 0)
        pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

} // namespace ui
