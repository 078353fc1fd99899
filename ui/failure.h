#pragma once

#include "ui/types.h"

#include <exception>

namespace ui {

// The text an exception shows in the error box before its "." is added: a failed allocation
// says "Out of memory", as the platform's own out-of-memory error does; every other exception
// its own text.
AnsiString ExceptionText(const std::exception& error);

// For a failure that not even the error box can report, or that would only come back at once:
// writes one line, the application's title and the text, on the standard error and ends the
// program with status 1 at once. Nothing is unwound and no handler runs any more; skore.dat is
// only ever replaced whole, so it keeps the old table or the new one.
[[noreturn]] void EndOnFailure(const AnsiString& text);

// Watches Qt's warnings for a thread of its own that could not start: Qt would wait for it for
// ever, so the program ends then (EndOnFailure). Every message still goes on to Qt's handler.
void WatchQtThreads();

} // namespace ui
