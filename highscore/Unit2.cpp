#include "highscore/Unit2.h"

#include "game/Unit1.h"
#include "highscore/score_file.h"

#include <cctype>
#include <memory>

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

// What one press of "ADD" does at the file, away from the windows: the file's table read under
// the lock, the player entered into it and the table written, in one turn at the file.
struct AddTurn {
    scorefile::Entry player;
    std::optional<scorefile::Table> attempted; // the failed write's table, if one failed
    std::optional<scorefile::Table> table;     // the table to show, once read (and entered)
    bool entered = false;                      // the player was entered, so it is written
    bool finished = false;                     // the file holds the table, nothing failed
};

namespace {

void TakeTurn(AddTurn& turn) {
    TextFile file;
    scorefile::LockedTable locked(file);
    scorefile::Table table = locked.Entries();
    const bool savedAfterAll = turn.attempted && table == *turn.attempted;
    turn.entered = !savedAfterAll && scorefile::Enter(table, turn.player);
    turn.table = table;
    if (turn.entered)
        locked.Write(table);
    turn.finished = true;
}

} // namespace

// Enters the player into the table as it stands in the file now, which another game may have
// saved since this window was filled, and saves it, in one turn at the file. When the player no
// longer beats row 5 there, the file stays as it is. The grid shows that table. A read that
// fails leaves the grid as it was, a write that fails leaves the player in it; either way the
// next press enters the same player again, whatever the name box holds by then, unless the file
// then holds exactly the table the failed write was giving it: that write reached the file after
// all, and the player is in it once already.
// The turn waits for another game's lock and for the disk or the server the folder is on, so it
// is taken off the windows' thread: the windows answer meanwhile, and the name box and "ADD"
// stay disabled until it is over, so that one press is one save.
void TForm2::Button1Click(TObject*) {
    if (saving_)
        return;
    if (!unsaved_)
        unsaved_ = scorefile::Entry{Edit1->Text(), ScoreFromStatusLine(Form1->Label1->Caption())};
    auto turn = std::make_shared<AddTurn>();
    turn->player = *unsaved_;
    turn->attempted = attempted_;
    saving_ = true;
    Edit1->SetEnabled(false);
    Button1->SetEnabled(false);
    RunOffThread([turn] { TakeTurn(*turn); }, [this, turn] { TurnTaken(*turn); });
}

// Runs on the windows' thread once the turn is over, before the box of a failure that ended it.
void TForm2::TurnTaken(const AddTurn& turn) {
    saving_ = false;
    if (turn.table)
        for (int r = 1; r <= 5; ++r) {
            StringGrid1->SetCells(kNameCol, r, (*turn.table)[size_t(r - 1)].Name);
            StringGrid1->SetCells(kScoreCol, r, (*turn.table)[size_t(r - 1)].Score);
        }
    if (turn.finished) {
        attempted_.reset();
        unsaved_.reset();
        return;
    }
    if (turn.table && turn.entered)
        attempted_ = turn.table;
    Edit1->SetEnabled(true);
    Button1->SetEnabled(true);
}

// Closing the high-score window ends the program; the window itself just hides.
void TForm2::FormClose(TObject*, CloseAction&) {
    Application->Terminate();
}
