#pragma once

#include "highscore/score_file.h"
#include "runtime/runtime.h"
#include "ui/ui.h"

#include <optional>

struct AddTurn;

// The high-score window: the five best entries, and at the end of a good game a name box and
// "ADD" to enter the player.
class TForm2 : public ui::TForm {
public:
    TForm2();

    ui::TLabel* Label1;
    ui::TStringGrid* StringGrid1;
    ui::TEdit* Edit1;
    ui::TButton* Button1;

    void FormCreate(ui::TObject* Sender);
    void Button1Click(ui::TObject* Sender);
    void FormClose(ui::TObject* Sender, ui::CloseAction& Action);

private:
    static Methods Published(TForm2* self);
    void TurnTaken(const AddTurn& turn);

    // The player, taken from the name box and the status line, until the table holds them.
    std::optional<scorefile::Entry> unsaved_;
    // The table a write that failed was giving the file, until a press finds out where it went.
    std::optional<scorefile::Table> attempted_;
    // A press's turn at the file is on its way.
    bool saving_ = false;
};

extern TForm2* Form2;

// The stored layout of the high-score window.
const ui::FormLayout& Form2Layout();

// The score digits in a status line such as "Skóre: 120  Čas: 0     ": the run of decimal
// digits that starts two characters after its first ":".
runtime::AnsiString ScoreFromStatusLine(const runtime::AnsiString& status);
