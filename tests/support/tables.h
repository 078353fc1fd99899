#pragma once

// The score tables the tests start from and end with, as the game writes them and as it reads
// them.

#include "highscore/score_file.h"

#include <string>

namespace support {

// The table most tests start from.
inline const std::string kFiveEntries = "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,60\r\n";
inline const scorefile::Table kFiveEntriesTable = {
    {{"Eva", "300"}, {"Ivo", "250"}, {"Jana", "90"}, {"Peter", "80"}, {"Zuzka", "60"}}};

// The same after a game of 100 points and "ADD" by Novák.
inline const std::string kFiveEntriesWithNovak =
    "Eva,300\r\nIvo,250\r\nNov\xE1k,100\r\nJana,90\r\nPeter,80\r\n";
inline const scorefile::Table kFiveEntriesWithNovakTable = {
    {{"Eva", "300"}, {"Ivo", "250"}, {"Nov\xE1k", "100"}, {"Jana", "90"}, {"Peter", "80"}}};

} // namespace support
