#include "highscore/Unit2.h"

#include "game/Unit1.h"
#include "highscore/score_file.h"

#include <cctype>

using namespace runtime;
using namespace ui;

TForm2* Form2 = nullptr;

namespace {

constexpr int kNameCol = 1, kScoreCol = 2;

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

TForm2::Methods TForm2::Published(TForm2* self) {
    return {
        {"FormCreate", Publish(self, &TForm2::FormCreate)},
        {"Button1Click", Publish(self, &TForm2::Button1Click)},
        {"FormClose", Publish(self, &TForm2::FormClose)},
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
    scorefile::ReadEntries(file, [this](int row, const scorefile::Entry& entry) {
        StringGrid1->SetCells(kNameCol, row, entry.Name);
        StringGrid1->SetCells(kScoreCol, row, entry.Score);
    });
}

// Enters the player into the table as it stands in the file now, which another game may have
// saved since this window was filled, and saves it, in one turn at the file. When the player no
// longer beats row 5 there, the file stays as it is. The grid shows that table. A read that
// fails leaves the grid as it was, a write that fails leaves the player in it; either way the
// next press enters the same player again, whatever the name box holds by then, unless the file
// then holds exactly the table the failed write was giving it: that write reached the file after
// all, and the player is in it once already.
void TForm2::Button1Click(TObject*) {
    if (!unsaved_)
        unsaved_ = scorefile::Entry{Edit1->Text(), ScoreFromStatusLine(Form1->Label1->Caption())};
    TextFile file;
    scorefile::LockedTable locked(file);
    scorefile::Table table = locked.Entries();
    const bool savedAfterAll = attempted_ && table == *attempted_;
    const bool entered = !savedAfterAll && scorefile::Enter(table, *unsaved_);
    for (int r = 1; r <= 5; ++r) {
        StringGrid1->SetCells(kNameCol, r, table[size_t(r - 1)].Name);
        StringGrid1->SetCells(kScoreCol, r, table[size_t(r - 1)].Score);
    }
    if (entered) {
        attempted_ = table;
        locked.Write(table);
    }
    attempted_.reset();
    unsaved_.reset();
    Edit1->SetEnabled(false);
    Button1->SetEnabled(false);
}

// Closing the high-score window ends the program; the window itself just hides.
void TForm2::FormClose(TObject*, CloseAction&) {
    Application->Terminate();
}
