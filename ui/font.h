#pragma once

#include <QFont>

#include <functional>
#include <string>
#include <vector>

namespace ui {

// The font the game's windows name ("MS Sans Serif" and its pixel heights), mapped to an
// installed sans with the Slovak letters.
QFont GameFont(const std::string& family, int pixelHeight);

// Makes the game's font names resolve to what is installed; the application calls it once.
// Where no installed font has every letter of the game's texts, says so once on the standard
// error, with the font looked for and the package that brings it.
void InstallFontSubstitutes();

// The families the game's font is drawn from, best first: the first of the preferred families,
// else of the others installed, that has every letter; where none has them all, the one that has
// most, each letter it lacks then drawn from the first family that has it. Empty when no family
// has a single one of them. has(family, letter) tells whether a family draws a letter.
std::vector<std::string>
ChooseFamilies(const std::vector<std::string>& preferred, const std::vector<std::string>& installed,
               const std::u32string& letters,
               const std::function<bool(const std::string&, char32_t)>& has);

// Every letter and sign of code page 1250 that a text of the game, a name in the table among
// them, may hold.
std::u32string GameLetters();

} // namespace ui
