#include "highscore/Unit2.h"

#include "game/Unit1.h"
#include "highscore/score_file.h"

#include <cctype>
#include <optional>

using namespace runtime;
using namespace ui;

TForm2* Form2 = nullptr;

namespace {

constexpr int NameCol = 1, ScoreCol = 2;

std::optional<int32_t> ScoreValue(const AnsiString& cell) {
    int32_t value;
    if (TryStrToInt(cell, value))
        return value;
    return std::nullopt;
}

// Whether row a's score ranks below row b's. A cell that is not an integer (a hand-edited
// file) ranks below every integer and level with another such cell.
bool RanksBelow(const AnsiString& a, const AnsiString& b) {
    const auto va = ScoreValue(a), vb = ScoreValue(b);
    if (!vb)
        return false;
    return !va || *va < *vb;
}

} // namespace

AnsiString ScoreFromStatusLine(const AnsiString& status) {
    const int colon = Pos(":", status);
    if (colon == 0)
        return "";
    int length = 0;
    const int from = colon + 2;
    while (from + length <= int(status.size()) &&
           std::isdigit(static_cast<unsigned char>(status[size_t(from + length - 1)])))
        ++length;
    return Copy(status, from, length);
}

void SortTable(TStringGrid& grid) {
    for (int pass = 0; pass < 5; ++pass)
        for (int r = 1; r <= 4; ++r)
            if (RanksBelow(grid.Cells(ScoreCol, r), grid.Cells(ScoreCol, r + 1))) {
                const AnsiString name = grid.Cells(NameCol, r);
                const AnsiString score = grid.Cells(ScoreCol, r);
                grid.SetCells(NameCol, r, grid.Cells(NameCol, r + 1));
                grid.SetCells(ScoreCol, r, grid.Cells(ScoreCol, r + 1));
                grid.SetCells(NameCol, r + 1, name);
                grid.SetCells(ScoreCol, r + 1, score);
            }
}

TForm2::Methods TForm2::Published(TForm2* self) {
    return {
        {"FormCreate", NotifyEvent([self](TObject* s) { self->FormCreate(s); })},
        {"Button1Click", NotifyEvent([self](TObject* s) { self->Button1Click(s); })},
        {"FormClose", CloseEvent([self](TObject* s, CloseAction& a) { self->FormClose(s, a); })},
    };
}

TForm2::TForm2()
    : TForm(Form2Layout(), Published(this)), Label1(Find<TLabel>("Label1")),
      StringGrid1(Find<TStringGrid>("StringGrid1")), Edit1(Find<TEdit>("Edit1")),
      Button1(Find<TButton>("Button1")) {}

void TForm2::FormCreate(TObject*) {
    StringGrid1->SetCells(0, 0, "Poradie");
    StringGrid1->SetCells(1, 0, "Nick");
    StringGrid1->SetCells(2, 0, "Score");
    for (int r = 1; r <= 5; ++r)
        StringGrid1->SetCells(0, r, IntToStr(r));
    // Row by row as the lines are read: should a read fail part-way, the rows before it show.
    TextFile file;
    AssignFile(file, scorefile::FileName);
    Reset(file);
    AnsiString line;
    for (int r = 1; r <= 5; ++r) {
        ReadLn(file, line);
        const scorefile::Entry entry = scorefile::SplitEntry(line);
        StringGrid1->SetCells(NameCol, r, entry.Name);
        StringGrid1->SetCells(ScoreCol, r, entry.Score);
    }
    CloseFile(file);
}

// Enters the player once. If the file could not be written, the entry stays in the table and
// a further click only tries to write the table again.
void TForm2::Button1Click(TObject*) {
    if (!entryUnsaved_) {
        const AnsiString status = Form1->Label1->Caption();
        const AnsiString name = Edit1->Text();
        StringGrid1->SetCells(NameCol, 5, name);
        StringGrid1->SetCells(ScoreCol, 5, ScoreFromStatusLine(status));
        SortTable(*StringGrid1);
        entryUnsaved_ = true;
    }
    SaveTable();
    entryUnsaved_ = false;
    Edit1->SetEnabled(false);
    Button1->SetEnabled(false);
}

void TForm2::SaveTable() {
    scorefile::Table table;
    for (int r = 1; r <= 5; ++r)
        table[size_t(r - 1)] = {StringGrid1->Cells(NameCol, r), StringGrid1->Cells(ScoreCol, r)};
    TextFile file;
    scorefile::WriteTable(file, table);
}

// Closing the high-score window ends the program; the window itself just hides.
void TForm2::FormClose(TObject*, CloseAction&) {
    Application->Terminate();
}
