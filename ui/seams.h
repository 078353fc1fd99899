#pragma once

// The places where the toolkit can be handed something other than the screen: each an empty
// function pointer in the program, filled by the layer's testing library (ui/testing/testing.h).
// The pictures' and the sound's are declared beside the code that reads them
// (ui/pictures/picture_worker.h, ui/sound/sound.h).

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

} // namespace ui
