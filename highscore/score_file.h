#pragma once

#include "runtime/ansi_string.h"
#include "runtime/file_lock.h"
#include "runtime/textfile.h"

#include <array>
#include <cstddef>
#include <functional>

namespace scorefile {

using runtime::AnsiString;

// The high-score table lives in this file in the current directory; the game never creates it
// except by rewriting it after an entry is added.
inline constexpr const char* kFileName = "skore.dat";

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

// The most a read keeps of the file: 64 MiB. A table a person keeps is some hundred bytes, and
// hand-edited ones with huge entries still load up to 50 MB; showing a table costs several
// times its size, so this bound keeps the game's memory within what a desktop spares a game,
// whatever file it is given.
// A larger table is refused with "I/O error 27" (the system's "File too large"), and so is a
// file larger than this at the read-through.
inline constexpr size_t kLargestTable = size_t(64) << 20;

// How the table is saved (see runtime::ReplacingWrite). The new files are named and marked as
// this game's, words no other program puts there, so that a cleaner never takes another
// program's file for a stale one of ours. An in-place write keeps up to four times the largest
// table a read keeps, so a hand-edited table with long lines after its five rows still saves.
inline const runtime::ReplacingWrite::Rules kSaveRules = {
    {".sagebrand-save-", "user.sagebrand.unfinished-save"},
    4 * kLargestTable,
};

// Each opens the file through f, does its work and closes it; failures raise EInOutError.
AnsiString ReadFirstLine(runtime::TextFile& f);
Table ReadEntries(runtime::TextFile& f); // rows missing at the end of the file are empty
// The same, each row handed on as soon as its line is read (rows 1 to 5), so that a read failing
// part-way leaves what came before it where the caller put it.
void ReadEntries(runtime::TextFile& f,
                 const std::function<void(int row, const Entry& entry)>& eachRow);
// Only proves the file can be read to its end; a file larger than kLargestTable is refused with
// "I/O error 27" before a byte of it is read.
void ReadThrough(runtime::TextFile& f);
// Writes the five rows. Afterwards the file holds the old table or the new one, whatever
// failed: a failure raises EInOutError with the old bytes back in place, or, in place and when
// even they cannot go back, with the new table whole (see runtime::ReplacingWrite). Only a
// process killed in the middle of an in-place write of more than a page can leave the file's
// first pages new and the rest old.
void WriteTable(runtime::TextFile& f, const Table& table);

// Orders the rows by score, highest first, in five passes of neighbour swaps: equal scores keep
// their order, and a score that is not an integer ranks below every integer.
void SortEntries(Table& table);
// Puts the player into row 5 and orders the table, as "ADD" does, when the player's score is
// higher than row 5's (the rule of the game over, which raises EConvertError when row 5 is not
// an integer). Otherwise leaves the table as it is and answers false.
bool Enter(Table& table, const Entry& player);

// "ADD"'s turn at the file: the table as it stands in the file when the turn comes, and the
// write of the new one, with no other game saving in between (they wait; see FileLock). Both
// act on the file the lock holds alone: should the name lead to another file by the time of the
// read or of the write, it is refused as "File access denied" and nothing is written.
class LockedTable {
public:
    explicit LockedTable(runtime::TextFile& f);
    const Table& Entries() const { return entries_; }
    void Write(const Table& table);

private:
    runtime::TextFile& file_;
    runtime::FileLock lock_;
    Table entries_;
};

} // namespace scorefile
