#pragma once

#include <QFont>

#include <string>

namespace ui {

// The font the game's windows name ("MS Sans Serif" and its pixel heights), mapped to an
// installed sans with the Slovak letters.
QFont GameFont(const std::string& family, int pixelHeight);

// Makes the game's font names resolve to what is installed; the application calls it once.
void InstallFontSubstitutes();

} // namespace ui
