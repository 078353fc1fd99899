#pragma once

#include "runtime/runtime.h"
#include "ui/ui.h"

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
    void SaveTable();

    // The player is in the table and the file has not been written yet.
    bool entryUnsaved_ = false;
};

extern TForm2* Form2;

// The stored layout of the high-score window.
const ui::FormLayout& Form2Layout();

// The score digits in a status line such as "Skóre: 120  Čas: 0     ": the run of decimal
// digits that starts two characters after its first ":".
runtime::AnsiString ScoreFromStatusLine(const runtime::AnsiString& status);

// Orders rows 1 to 5 by score, highest first, in five passes of neighbour swaps; equal scores
// keep their order, and a score that is not an integer ranks below every integer.
void SortTable(ui::TStringGrid& grid);
