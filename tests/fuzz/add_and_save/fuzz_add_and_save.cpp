// "ADD" at the end of a game, on arbitrary tables: the high-score window and skore.dat hold five
// arbitrary rows, the status line an arbitrary score, the name box an arbitrary name, and the
// disk may fill at any block of the save. The real handler reads the table from the file and,
// when the score beats row 5 there, enters the player and writes skore.dat; the table on screen
// must then be the file's rows ordered as the rules order them, the file exactly those rows as
// the rules write them (or, when the disk filled, the old file, with the error box, and a second
// press that enters the player once), and the file must read back as the rules read it. When the
// score does not beat row 5, the file stays as it was and the screen shows it.
//
// An input is text, one field a line (missing lines are empty):
//   lines 1 to 5   the rows on screen, "name,score", split at the last comma
//   line 6         the name typed
//   line 7         the game's score, in decimal
//   line 8         "full at N": the disk is full from the N-th block written on
// In every field "\n", "\r", "\z", "\0" and "\\" stand for the bytes 10, 13, 26, 0 and "\".
#include "game/Unit1.h"
#include "game/testing.h"
#include "highscore/Unit2.h"
#include "highscore/score_file.h"
#include "rules.h"
#include "runtime/testing/write_function.h"
#include "runtime/textfile.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/seam_guards.h"
#include "tests/support/tables.h"
#include "tests/support/whole_game.h"
#include "ui/application.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Made once and kept to the very end: the window layer's own statics go before any static of
// ours would.
support::WholeGame* Game = nullptr;

std::string Unescape(std::string_view field) {
    std::string bytes;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            bytes.push_back(field[i]);
            continue;
        }
        switch (field[++i]) {
        case 'n':
            bytes.push_back('\n');
            break;
        case 'r':
            bytes.push_back('\r');
            break;
        case 'z':
            bytes.push_back(26);
            break;
        case '0':
            bytes.push_back('\0');
            break;
        default:
            bytes.push_back(field[i]);
        }
    }
    return bytes;
}

struct Input {
    rules::Row rows[5];
    std::string name;
    int32_t score = 0;
    std::optional<size_t> fullAt;
};

Input Parse(std::string_view text) {
    std::vector<std::string> fields;
    for (size_t from = 0; fields.size() < 8;) {
        const size_t end = text.find('\n', from);
        fields.push_back(Unescape(text.substr(from, end == text.npos ? text.npos : end - from)));
        if (end == text.npos)
            break;
        from = end + 1;
    }
    fields.resize(8);
    Input input;
    for (int r = 0; r < 5; ++r)
        input.rows[r] = rules::Split(fields[size_t(r)]);
    input.name = fields[5];
    int64_t score = 0;
    for (char c : fields[6].substr(0, 10))
        if (c >= '0' && c <= '9')
            score = score * 10 + (c - '0');
    input.score = int32_t(std::min<int64_t>(score, INT32_MAX));
    if (fields[7].rfind("full at ", 0) == 0)
        input.fullAt = size_t(std::strtoul(fields[7].c_str() + 8, nullptr, 10) % 64);
    return input;
}

using support::Listing;
using support::ReadBytes;

std::vector<support::SeenBox>& Boxes() {
    return Game->Boxes();
}

std::vector<rules::Row> RowsOnScreen() {
    std::vector<rules::Row> rows;
    for (int r = 1; r <= 5; ++r) {
        RULE(Form2->StringGrid1->Cells(0, r) == std::to_string(r)); // ranks never move
        rows.push_back({Form2->StringGrid1->Cells(1, r), Form2->StringGrid1->Cells(2, r)});
    }
    return rows;
}

void Press() {
    ui::Application->Dispatch([] { Form2->Button1Click(Form2->Button1); });
    ui::testing::FinishOffThreadWork();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    support::EnterFuzzingFolder(argc, argv);
    support::WriteBytes(scorefile::kFileName, support::kFiveEntries);
    Game = new support::WholeGame;
    Game->SetDraws([](int32_t) { return 0; });
    Game->Start();
    RULE(Boxes().size() == 1); // the greeting, and no error
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Input input = Parse(std::string_view(reinterpret_cast<const char*>(data), size));

    // The end of a game: the table as it stands, the same on disk, the score on the status line.
    std::string oldBytes;
    for (int r = 0; r < 5; ++r) {
        Form2->StringGrid1->SetCells(1, r + 1, input.rows[r].name);
        Form2->StringGrid1->SetCells(2, r + 1, input.rows[r].score);
        oldBytes += rules::WriteRow(input.rows[r]);
    }
    support::WriteBytes(scorefile::kFileName, oldBytes);
    Form1->Label1->SetCaption("Sk\xF3re: " + rules::WriteInteger(input.score) +
                              "  \xC8"
                              "as: 0     ");
    Form2->Edit1->SetEnabled(true);
    Form2->Button1->SetEnabled(true);
    Form2->Edit1->SetText(input.name);
    RULE(Form2->Edit1->Text() == input.name, rules::Quoted(Form2->Edit1->Text()));

    // What the rules say "ADD" makes of it: the table as the file holds it now; if the score is
    // higher than row 5's there (which must then be an integer), the player in row 5, then the
    // rows ordered by score, highest first, equal ones in their order, scores that are no
    // integer below all others; otherwise the file's table, not written.
    auto rowsOf = [](const std::string& bytes) {
        std::vector<rules::Row> rows;
        rules::LineReader lines(bytes);
        for (int r = 0; r < 5; ++r)
            rows.push_back(rules::Split(lines.Next()));
        return rows;
    };
    std::vector<rules::Row> inFile = rowsOf(oldBytes);
    if (!rules::ReadInteger(inFile[4].score)) {
        // As at the game over: the conversion error, and nothing changes.
        Boxes().clear();
        Press();
        const std::string message = "'" + inFile[4].score + "' is not a valid integer value.";
        const size_t zero = message.find('\0');
        RULE(Boxes().size() == 1 && Boxes()[0].Kind == ui::testing::BoxKind::Error &&
                 (Boxes()[0].Text == message ||
                  (zero != message.npos && Boxes()[0].Text.rfind(message.substr(0, zero), 0) == 0)),
             Boxes().empty() ? "no box" : Boxes()[0].Text);
        RULE(RowsOnScreen() ==
             std::vector<rules::Row>(std::begin(input.rows), std::end(input.rows)));
        RULE(ReadBytes(scorefile::kFileName) == oldBytes);
        RULE(Form2->Button1->Enabled() && Form2->Edit1->Enabled());
        // Once row 5 is an integer again, the next press enters the same player.
        oldBytes = "A,3\r\nB,2\r\nC,1\r\nD,0\r\nE,-2147483648\r\n";
        support::WriteBytes(scorefile::kFileName, oldBytes);
        inFile = rowsOf(oldBytes);
    }
    const auto row5 = rules::ReadInteger(inFile[4].score);
    const bool entered = *row5 < input.score;
    std::vector<rules::Row> ordered = inFile;
    if (entered) {
        ordered[4] = {input.name, rules::WriteInteger(input.score)};
        std::stable_sort(
            ordered.begin(), ordered.end(), [](const rules::Row& a, const rules::Row& b) {
                const auto va = rules::ReadInteger(a.score), vb = rules::ReadInteger(b.score);
                return va && (!vb || *va > *vb);
            });
    }
    std::string newBytes;
    for (const rules::Row& row : ordered)
        newBytes += rules::WriteRow(row);
    if (!entered)
        newBytes = oldBytes; // left as it is

    // The save passes the file on in blocks of 128 bytes; one of them may find the disk full.
    const size_t blocks = (newBytes.size() + 127) / 128;
    const bool fills = entered && input.fullAt && *input.fullAt < blocks;
    size_t calls = 0;
    {
        std::optional<support::WriteFunctionGuard> disk;
        if (input.fullAt)
            disk.emplace([&](int fd, const void* bytes, size_t n) -> ssize_t {
                if (calls++ < *input.fullAt)
                    return ::write(fd, bytes, n);
                errno = ENOSPC;
                return -1;
            });
        Boxes().clear();
        Press();
    }

    RULE(RowsOnScreen() == ordered);
    if (fills) {
        RULE(Boxes().size() == 1 && Boxes()[0].Kind == ui::testing::BoxKind::Error &&
                 Boxes()[0].Text == "Disk full.",
             Boxes().empty() ? "no box" : Boxes()[0].Text);
        RULE(ReadBytes(scorefile::kFileName) == oldBytes);
        RULE(Listing() == std::vector<std::string>{scorefile::kFileName});
        RULE(Form2->Button1->Enabled() && Form2->Edit1->Enabled());
        // Pressed again: the same player is entered into the table the file holds, once.
        Boxes().clear();
        Press();
        RULE(RowsOnScreen() == ordered);
    }
    RULE(Boxes().empty(), Boxes().empty() ? "" : Boxes()[0].Text);
    RULE(ReadBytes(scorefile::kFileName) == newBytes);
    RULE(Listing() == std::vector<std::string>{scorefile::kFileName});
    RULE(!Form2->Button1->Enabled() && !Form2->Edit1->Enabled());

    // And the file reads back as the rules read it.
    runtime::TextFile f;
    const scorefile::Table table = scorefile::ReadEntries(f);
    rules::LineReader lines(newBytes);
    for (const scorefile::Entry& entry : table) {
        const rules::Row row = rules::Split(lines.Next());
        RULE(entry.Name == row.name && entry.Score == row.score);
    }
    return 0;
}
