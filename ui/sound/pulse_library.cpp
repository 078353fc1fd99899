#include "ui/sound/pulse_library.h"

#include <dlfcn.h>

namespace ui {

PulseLibrary Pulse;

bool PulseLibrary::Load() {
    // The name of the library's ABI, the one its runtime package installs.
    void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
#define UI_PULSE_RESOLVE(name)                                                                     \
    if (!(name = reinterpret_cast<decltype(name)>(dlsym(library, #name))))                         \
        return false;
    UI_PULSE_FUNCTIONS(UI_PULSE_RESOLVE)
#undef UI_PULSE_RESOLVE
    return true;
}

} // namespace ui
