#pragma once

#include "ui/types.h"

namespace ui {

// The modal message box: captioned with the application's title, no icon, one "OK" that Enter
// and Esc also press, centred on the primary screen. The program's other windows take no input
// while it is open; timers keep firing behind it.
void ShowMessage(const AnsiString& text);

// The error box: the same, with a stop icon.
void ShowErrorBox(const AnsiString& text);

} // namespace ui
