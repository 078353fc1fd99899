#pragma once

// libpulse, opened at run time instead of linked: it and the libraries it brings (libsndfile and
// its codecs among them) take longer to load than the rest of the start-up before the greeting,
// and a machine without it simply plays silently.

#include <pulse/pulseaudio.h>

namespace ui {

// The functions of libpulse the sounds use, each under its own name.
#define UI_PULSE_FUNCTIONS(F)                                                                      \
    F(pa_threaded_mainloop_new)                                                                    \
    F(pa_threaded_mainloop_get_api)                                                                \
    F(pa_threaded_mainloop_start)                                                                  \
    F(pa_threaded_mainloop_free)                                                                   \
    F(pa_threaded_mainloop_lock)                                                                   \
    F(pa_threaded_mainloop_unlock)                                                                 \
    F(pa_gettimeofday)                                                                             \
    F(pa_timeval_add)                                                                              \
    F(pa_proplist_new)                                                                             \
    F(pa_proplist_sets)                                                                            \
    F(pa_proplist_free)                                                                            \
    F(pa_context_new_with_proplist)                                                                \
    F(pa_context_set_state_callback)                                                               \
    F(pa_context_connect)                                                                          \
    F(pa_context_get_state)                                                                        \
    F(pa_context_unref)                                                                            \
    F(pa_context_play_sample_with_proplist)                                                        \
    F(pa_operation_unref)                                                                          \
    F(pa_stream_new_with_proplist)                                                                 \
    F(pa_stream_set_state_callback)                                                                \
    F(pa_stream_set_write_callback)                                                                \
    F(pa_stream_connect_upload)                                                                    \
    F(pa_stream_write)                                                                             \
    F(pa_stream_finish_upload)                                                                     \
    F(pa_stream_get_state)                                                                         \
    F(pa_stream_unref)

struct PulseLibrary {
#define UI_PULSE_DECLARE(name) decltype(&::name) name = nullptr;
    UI_PULSE_FUNCTIONS(UI_PULSE_DECLARE)
#undef UI_PULSE_DECLARE

    // Opens libpulse and finds every function above; false, and the sounds stay silent, when
    // the library or any of them is missing. It is never closed: the connection made with it
    // lasts as long as the process.
    bool Load();
};

// Filled by the first Load(), on the sounds' thread before anything else uses it; read-only
// after.
extern PulseLibrary Pulse;

} // namespace ui
