#pragma once

// Windows and controls for the window layer's own tests, shaped as the game's are: the
// borderless work-area window of the playing field, the framed window at the high-score
// window's place, and the controls both put in them.

#include "ui/layout.h"

#include <vector>

namespace support::layouts {

// A borderless white window over the work area, the playing field's design size while hidden.
ui::FormLayout WorkAreaWindow(const char* name, std::vector<ui::ControlLayout> controls);
// A framed window whose outer rectangle is designed where the high-score window's is.
ui::FormLayout FramedWindow(const char* name, std::vector<ui::ControlLayout> controls);

// The photograph, stretched over what the bars leave.
ui::ControlLayout Photograph();
// A bar of text along the top or bottom edge, right-justified as the status line is unless left
// is set.
ui::ControlLayout Bar(const char* name, ui::Align edge, int height, const char* caption,
                      int fontHeight, bool left = false);
// A gunslinger, 105 x 105, its white left out.
ui::ControlLayout Target(const char* name, int left, int top);
// The high-score window's grid (three columns and six rows, one fixed), under another name.
ui::ControlLayout Grid(const char* name);

} // namespace support::layouts
