#pragma once

#include "runtime/ansi_string.h"
#include "runtime/textfile.h"

#include <array>

namespace scorefile {

using runtime::AnsiString;

// The high-score table lives in this file in the current directory; the game never creates it
// except by rewriting it after an entry is added.
inline constexpr const char* FileName = "skore.dat";

struct Entry {
    AnsiString Name;
    AnsiString Score; // kept as text; converted only where it is compared
    bool operator==(const Entry&) const = default;
};
using Table = std::array<Entry, 5>;

// Splits a line at its last comma: 'Eva,Ivo,90' gives 'Eva,Ivo' and '90'; a line without a
// comma is all score.
Entry SplitEntry(const AnsiString& line);
// name + "," + score, without the bytes 10, 13 and 26 that would break the row apart.
AnsiString JoinEntry(const Entry& entry);

// Each opens the file through f, does its work and closes it; failures raise EInOutError.
AnsiString ReadFirstLine(runtime::TextFile& f);
Table ReadEntries(runtime::TextFile& f); // rows missing at the end of the file are empty
void ReadThrough(runtime::TextFile& f);  // only proves the file can be read to its end
void WriteTable(runtime::TextFile& f, const Table& table); // replaces the file whole, or not at all

} // namespace scorefile
