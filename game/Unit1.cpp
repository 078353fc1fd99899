#include "game/Unit1.h"

#include "game/draws.h"
#include "highscore/Unit2.h"
#include "highscore/score_file.h"
#include "ui/sound/sound.h"

#include <stdexcept>

using namespace runtime;
using namespace ui;

TForm1* Form1 = nullptr;

int32_t Score = 0;
int32_t TimeLeft = 0;
int32_t Shots = 0;
int32_t Ticks2 = 0, Ticks3 = 0, Ticks4 = 0, Ticks5 = 0;
TextFile ScoreFile;

namespace {

using game::Draw;

// What a release sounds like: a round fired, the hammer on an empty chamber, the cylinder turned.
const char* const kShotSound = ":/sounds/shot.wav";
const char* const kDryClickSound = ":/sounds/click.wav";
const char* const kReloadSound = ":/sounds/reload.wav";

// Where the second and the fifth target come up, by a draw of three: top, left.
struct Place {
    int32_t Top, Left;
};
constexpr Place kPlaces2[] = {{450, 30}, {300, 500}, {550, 500}};
constexpr Place kPlaces5[] = {{123, 820}, {500, 900}, {550, 500}};

// A draw outside the table leaves the target where it was.
template <size_t N> void PlaceAt(TImage& target, const Place (&places)[N], int32_t draw) {
    if (draw < 0 || draw >= int32_t(N))
        return;
    target.SetTop(places[draw].Top);
    target.SetLeft(places[draw].Left);
}

// "I " for every shot left, then five spaces.
AnsiString Magazine(int32_t shots) {
    AnsiString text;
    for (int32_t i = 0; i < shots; ++i)
        text += "I ";
    return text + "     ";
}

// The status line once the clock runs: "Skóre: 40  Čas: 57     ".
AnsiString StatusLine(int32_t score, int32_t timeLeft) {
    return "Sk\xF3re: " + IntToStr(score) +
           "  \xC8"
           "as: " +
           IntToStr(timeLeft) + "     ";
}

} // namespace

TForm1::Methods TForm1::Published(TForm1* self) {
    return {
        {"FormCreate", Publish(self, &TForm1::FormCreate)},
        {"Timer1Timer", Publish(self, &TForm1::Timer1Timer)},
        {"Timer2Timer", Publish(self, &TForm1::Timer2Timer)},
        {"Image1MouseUp", Publish(self, &TForm1::Image1MouseUp)},
        {"Image2MouseUp", Publish(self, &TForm1::Image2MouseUp)},
        {"Image3MouseUp", Publish(self, &TForm1::Image3MouseUp)},
        {"Image4MouseUp", Publish(self, &TForm1::Image4MouseUp)},
        {"Image5MouseUp", Publish(self, &TForm1::Image5MouseUp)},
        {"Label2MouseUp", Publish(self, &TForm1::Label2MouseUp)},
        {"Label3MouseUp", Publish(self, &TForm1::Label3MouseUp)},
    };
}

TForm1::TForm1()
    : TForm(Form1Layout(), Published(this)), Image1(Find<TImage>("Image1")),
      Label1(Find<TLabel>("Label1")), Label2(Find<TLabel>("Label2")),
      Image2(Find<TImage>("Image2")), Image3(Find<TImage>("Image3")),
      Image4(Find<TImage>("Image4")), Image5(Find<TImage>("Image5")),
      Label3(Find<TLabel>("Label3")), Timer1(Find<TTimer>("Timer1")),
      Timer2(Find<TTimer>("Timer2")) {}

// The start of the one game of the run.
void TForm1::FormCreate(TObject*) {
    SetDoubleBuffered(true);
    Randomize();
    TimeLeft = 61;
    Score = 0;
    ShowMessage("Vela stastia !");
    Timer1->SetEnabled(true);
    Image2->Picture()->SetTransparentColor(clWhite);
    Shots = 5;
    Timer2->SetEnabled(true);
    Ticks2 = 0;
    Ticks3 = 0;
    Ticks4 = 0;
    Ticks5 = 0;
    // The best entry, as stored, comma and all.
    Label3->SetCaption("Highscore: " + scorefile::ReadFirstLine(ScoreFile));
}

// The game clock.
void TForm1::Timer1Timer(TObject*) {
    TimeLeft = TimeLeft - 1;
    Label1->SetCaption(StatusLine(Score, TimeLeft));
    if (TimeLeft != 0)
        return;

    // Game over. Targets keep coming; only the clock stops.
    Timer1->SetEnabled(false);
    ShowMessage("Skore :" + IntToStr(Score));
    scorefile::ReadThrough(ScoreFile);
    // The high-score window is made once the start-up is over; with its error box left open
    // the whole game long, the clock gets here first. That is an error like any other.
    if (!Form2)
        throw std::logic_error("Access violation: the high-score window does not exist yet.");
    Form2->Show();
    if (StrToInt(Form2->StringGrid1->Cells(2, 5)) < Score) {
        Form2->Edit1->SetVisible(true);
        Form2->Button1->SetVisible(true);
    }
}

// Each tick every target on screen moves a step or times out, then one may appear.
void TForm1::Timer2Timer(TObject*) {
    if (Image2->Visible()) {
        if (Ticks2 < 20) {
            Image2->SetLeft(Image2->Left() + 10);
            Ticks2 = Ticks2 + 1;
        } else {
            Image2->Hide();
            Ticks2 = 0;
        }
    }
    if (Image3->Visible()) {
        if (Ticks3 < 27) {
            Image3->SetLeft(Image3->Left() + 10 * (Draw(3) - 1));
            Image3->SetTop(Image3->Top() + 10);
            Ticks3 = Ticks3 + 1;
        } else {
            Image3->Hide();
            Ticks3 = 0;
        }
    }
    if (Image4->Visible()) {
        if (Ticks4 < 6) {
            Ticks4 = Ticks4 + 1;
        } else {
            Image4->Hide();
            Ticks4 = 0;
        }
    }
    if (Image5->Visible()) {
        if (Ticks5 < 20) {
            Image5->SetLeft(Image5->Left() - 10);
            Ticks5 = Ticks5 + 1;
        } else {
            Image5->Hide();
            Ticks5 = 0;
        }
    }

    // Only the target drawn is considered; one already on screen means nothing appears.
    switch (Draw(4)) {
    case 0:
        if (!Image2->Visible()) {
            PlaceAt(*Image2, kPlaces2, Draw(3));
            Image2->Show();
        }
        break;
    case 1:
        if (!Image3->Visible()) {
            const int32_t r = Draw(3);
            Image3->SetTop(50 + Draw(50));
            const int32_t base = r == 0 ? 50 : r == 1 ? 500 : 900;
            Image3->SetLeft(base + Draw(100));
            Image3->Show();
        }
        break;
    case 2:
        if (!Image4->Visible()) {
            Image4->SetTop(Draw(600));
            Image4->SetLeft(Draw(900));
            Image4->Show();
        }
        break;
    case 3:
        if (!Image5->Visible()) {
            PlaceAt(*Image5, kPlaces5, Draw(3));
            Image5->Show();
        }
        break;
    }
}

// A hit counts wherever the target now is; an empty magazine does nothing at all.
void TForm1::Hit(TImage* target, int32_t& ticks) {
    PlaySound(Shots > 0 ? kShotSound : kDryClickSound);
    if (Shots <= 0)
        return;
    target->Hide();
    ticks = 0;
    Score = Score + 10;
    Shots = Shots - 1;
    Label2->SetCaption(Magazine(Shots));
}

void TForm1::Image2MouseUp(TObject*, MouseButton, ShiftState, int, int) {
    Hit(Image2, Ticks2);
}
void TForm1::Image3MouseUp(TObject*, MouseButton, ShiftState, int, int) {
    Hit(Image3, Ticks3);
}
void TForm1::Image4MouseUp(TObject*, MouseButton, ShiftState, int, int) {
    Hit(Image4, Ticks4);
}
void TForm1::Image5MouseUp(TObject*, MouseButton, ShiftState, int, int) {
    Hit(Image5, Ticks5);
}

// A shot into the photograph: wasted, however empty the magazine already is.
void TForm1::Image1MouseUp(TObject*, MouseButton, ShiftState, int, int) {
    PlaySound(Shots > 0 ? kShotSound : kDryClickSound);
    Shots = Shots - 1;
    Label2->SetCaption(Magazine(Shots));
    if (Shots < 1)
        Label2->SetCaption("Dobi     ");
}

void TForm1::Label2MouseUp(TObject*, MouseButton, ShiftState, int, int) {
    PlaySound(kReloadSound);
    Shots = 5;
    Label2->SetCaption("I I I I I      ");
}

void TForm1::Label3MouseUp(TObject*, MouseButton, ShiftState, int, int) {
    PlaySound(kReloadSound);
    Shots = 5;
    Label2->SetCaption("I I I I I      ");
}
