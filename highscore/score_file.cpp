#include "highscore/score_file.h"

namespace scorefile {

using runtime::TextFile;

namespace {

// Bytes that would end a row, or the whole file, early if they were written inside one.
bool BreaksRow(char c) {
    return c == '\n' || c == '\r' || c == 26;
}

AnsiString WithoutBreaks(const AnsiString& text) {
    AnsiString kept;
    kept.reserve(text.size());
    for (char c : text)
        if (!BreaksRow(c))
            kept.push_back(c);
    return kept;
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
    runtime::AssignFile(f, FileName);
    runtime::Reset(f);
    AnsiString line;
    runtime::ReadLn(f, line);
    runtime::CloseFile(f);
    return line;
}

Table ReadEntries(TextFile& f) {
    runtime::AssignFile(f, FileName);
    runtime::Reset(f);
    Table table;
    AnsiString line;
    for (Entry& entry : table) {
        runtime::ReadLn(f, line);
        entry = SplitEntry(line);
    }
    runtime::CloseFile(f);
    return table;
}

void ReadThrough(TextFile& f) {
    runtime::AssignFile(f, FileName);
    runtime::Reset(f);
    AnsiString line;
    while (!runtime::Eof(f))
        runtime::ReadLn(f, line);
    runtime::CloseFile(f);
}

void WriteTable(TextFile& f, const Table& table) {
    runtime::AssignFile(f, FileName);
    runtime::RewriteReplacing(f);
    for (const Entry& entry : table)
        runtime::WriteLn(f, JoinEntry(entry));
    runtime::CloseFile(f);
}

} // namespace scorefile
