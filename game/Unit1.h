#pragma once

#include "runtime/runtime.h"
#include "ui/ui.h"

// The playing field: the farmhouse photograph, the status, magazine and high-score bars, and
// the four gunslingers.
class TForm1 : public ui::TForm {
public:
    TForm1();

    ui::TImage* Image1; // the photograph
    ui::TLabel* Label1; // status line: score and seconds left
    ui::TLabel* Label2; // magazine line
    ui::TImage* Image2; // target 1
    ui::TImage* Image3; // target 2
    ui::TImage* Image4; // target 3
    ui::TImage* Image5; // target 4
    ui::TLabel* Label3; // high-score line
    ui::TTimer* Timer1; // the game clock, once a second
    ui::TTimer* Timer2; // the targets, ten times a second

    void FormCreate(ui::TObject* Sender);
    void Timer1Timer(ui::TObject* Sender);
    void Timer2Timer(ui::TObject* Sender);
    void Image1MouseUp(ui::TObject* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X,
                       int Y);
    void Image2MouseUp(ui::TObject* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X,
                       int Y);
    void Image3MouseUp(ui::TObject* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X,
                       int Y);
    void Image4MouseUp(ui::TObject* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X,
                       int Y);
    void Image5MouseUp(ui::TObject* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X,
                       int Y);
    void Label2MouseUp(ui::TObject* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X,
                       int Y);
    void Label3MouseUp(ui::TObject* Sender, ui::MouseButton Button, ui::ShiftState Shift, int X,
                       int Y);

private:
    static Methods Published(TForm1* self);
    void Hit(ui::TImage* target, int32_t& ticks);
};

extern TForm1* Form1;

// The game state, for the whole run.
extern int32_t Score;                          // 10 points a hit
extern int32_t TimeLeft;                       // seconds left in the game
extern int32_t Shots;                          // shots left in the magazine; 0 or less is empty
extern int32_t Ticks2, Ticks3, Ticks4, Ticks5; // ticks each target has been on screen
extern runtime::TextFile ScoreFile;

// The stored layout of the playing field.
const ui::FormLayout& Form1Layout();
