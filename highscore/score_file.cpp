#include "highscore/score_file.h"

#include "runtime/convert.h"

#include <cerrno>
#include <optional>
#include <utility>

namespace scorefile {

using runtime::TextFile;

namespace {

// Bytes that would end a row, or the whole file, early if they were written inside one.
bool BreaksRow(char c) {
    return c == '\n' || c == '\r' || c == 26;
}

std::optional<int32_t> ScoreValue(const AnsiString& score) {
    int32_t value;
    if (runtime::TryStrToInt(score, value))
        return value;
    return std::nullopt;
}

// Whether score a ranks below score b. A score that is not an integer (a hand-edited file)
// ranks below every integer and level with another such score.
bool RanksBelow(const AnsiString& a, const AnsiString& b) {
    const auto va = ScoreValue(a), vb = ScoreValue(b);
    if (!vb)
        return false;
    return !va || *va < *vb;
}

AnsiString WithoutBreaks(const AnsiString& text) {
    AnsiString kept;
    kept.reserve(text.size());
    for (char c : text)
        if (!BreaksRow(c))
            kept.push_back(c);
    return kept;
}

using EachRow = std::function<void(int row, const Entry& entry)>;

// Reads the five rows of the file open in f, and closes it.
void ReadRows(TextFile& f, const EachRow& eachRow) {
    AnsiString line;
    size_t kept = 0;
    for (int row = 1; row <= 5; ++row) {
        runtime::ReadLn(f, line, kLargestTable - kept);
        kept += line.size();
        eachRow(row, SplitEntry(line));
    }
    runtime::CloseFile(f);
}

// Writes the five rows to the file open in f, and closes it.
void WriteRows(TextFile& f, const Table& table) {
    for (const Entry& entry : table)
        runtime::WriteLn(f, JoinEntry(entry));
    runtime::CloseFile(f);
}

// The five rows of the file open in f.
Table TableOf(TextFile& f) {
    Table table;
    ReadRows(f, [&table](int row, const Entry& entry) { table[size_t(row - 1)] = entry; });
    return table;
}

} // namespace

Entry SplitEntry(const AnsiString& line) {
    // The score never holds a comma, a typed name may: so the last comma is the one between.
    const size_t comma = line.rfind(',');
    if (comma == AnsiString::npos)
        return {AnsiString(), line};
    return {line.substr(0, comma), line.substr(comma + 1)};
}

AnsiString JoinEntry(const Entry& entry) {
    return WithoutBreaks(entry.Name) + "," + WithoutBreaks(entry.Score);
}

AnsiString ReadFirstLine(TextFile& f) {
    runtime::AssignFile(f, kFileName);
    runtime::Reset(f);
    AnsiString line;
    runtime::ReadLn(f, line, kLargestTable);
    runtime::CloseFile(f);
    return line;
}

void ReadEntries(TextFile& f, const EachRow& eachRow) {
    runtime::AssignFile(f, kFileName);
    runtime::Reset(f);
    ReadRows(f, eachRow);
}

Table ReadEntries(TextFile& f) {
    runtime::AssignFile(f, kFileName);
    runtime::Reset(f);
    return TableOf(f);
}

void ReadThrough(TextFile& f) {
    runtime::AssignFile(f, kFileName);
    runtime::Reset(f);
    // Bounded like the other reads, and told at once: reading a file of gigabytes to its end
    // would keep the windows from answering for many seconds.
    if (runtime::FileSize(f) > (long long)kLargestTable) {
        runtime::CloseFile(f);
        runtime::FailWithErrno(EFBIG);
    }
    runtime::ReadToEndOfText(f);
    runtime::CloseFile(f);
}

void WriteTable(TextFile& f, const Table& table) {
    runtime::AssignFile(f, kFileName);
    runtime::RewriteReplacing(f, kSaveRules);
    WriteRows(f, table);
}

void SortEntries(Table& table) {
    for (int pass = 0; pass < 5; ++pass)
        for (size_t r = 0; r + 1 < table.size(); ++r)
            if (RanksBelow(table[r].Score, table[r + 1].Score))
                std::swap(table[r], table[r + 1]);
}

bool Enter(Table& table, const Entry& player) {
    if (!(runtime::StrToInt(table[4].Score) < runtime::StrToInt(player.Score)))
        return false;
    table[4] = player;
    SortEntries(table);
    return true;
}

LockedTable::LockedTable(runtime::TextFile& f) : file_(f), lock_(kFileName) {
    runtime::AssignFile(f, kFileName);
    runtime::Reset(f, lock_);
    entries_ = TableOf(f);
}

void LockedTable::Write(const Table& table) {
    runtime::AssignFile(file_, kFileName);
    runtime::RewriteReplacing(file_, kSaveRules, lock_);
    WriteRows(file_, table);
}

} // namespace scorefile
