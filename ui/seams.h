#pragma once

// The places where the window layer can be handed something other than the screen: each an
// empty function pointer in the program, filled by the layer's testing library (ui/testing.h).

#include "ui/types.h"

class QRegion;

namespace ui {

class FormWidget;

enum class BoxKind { Message, Error };

// While set, every box goes here, with its caption and text, instead of opening, and returns
// at once.
using BoxHook = void (*)(BoxKind kind, const AnsiString& caption, const AnsiString& text);
extern BoxHook BoxAnswerer;

// While set, is told the region each paint of a form's window covers.
using PaintHook = void (*)(const FormWidget& window, const QRegion& region);
extern PaintHook PaintWatcher;

// While set, told of each picture worker: queued (on the windows' thread, before it starts),
// starting (on the worker, which it may hold back) and done (its copy made and sent on).
enum class WorkerStep { Queued, Starting, Done };
using WorkerHook = void (*)(WorkerStep step);
extern WorkerHook PictureWorkWatcher;

// While set, every sound the program plays (its path under ":/sounds/") goes here instead of
// to the sound server.
using SoundHook = void (*)(const char* path);
extern SoundHook SoundPlayer;

} // namespace ui
