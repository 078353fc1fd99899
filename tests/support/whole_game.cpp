/*
 * Drives the program through the global Form1 and Form2 by firing timers and clicking controls
 * directly, so no real time passes. StartApplication has to run before CreateWindows, and both
 * before anything that touches a window.
 */
#include "tests/support/whole_game.h"

#include "game/Unit1.h"
#include "highscore/Unit2.h"
#include "ui/testing/testing.h"

namespace support {

WholeGame::~WholeGame() {
    app_.reset(); // the windows go with it
    Form1 = nullptr;
    Form2 = nullptr;
}

void WholeGame::StartApplication() {
    // Installed before the application exists, so a box opened during Initialize is recorded too.
    answerer_.emplace([this](const ui::testing::BoxShown& box) { Record(box); });
    app_ = std::make_unique<ui::TApplication>();
    app_->Initialize();
}

void WholeGame::CreateWindows() {
    app_->CreateForm(Form1);
    app_->CreateForm(Form2);
    ui::testing::SetClientSize(*Form1, kFieldWidth, kFieldHeight);
}

void WholeGame::PlayToTheEnd(int32_t score) {
    for (int i = 0; i < 60; ++i)
        Form1->Timer1->Fire();
    // Set between the sixtieth and the last firing: the first sixty cannot alter it, and the one
    // that ends the game sees it.
    Score = score;
    Form1->Timer1->Fire();
}

void WholeGame::Add(const std::string& name) {
    Form2->Edit1->SetText(name);
    Form2->Button1->Click();
    ui::testing::FinishOffThreadWork();
}

bool WholeGame::EntryOffered() {
    return Form2->Edit1->Visible() && Form2->Button1->Visible();
}

bool WholeGame::EntryUsable() {
    return Form2->Edit1->Enabled() && Form2->Button1->Enabled();
}

std::vector<std::string> WholeGame::TableRows() {
    std::vector<std::string> rows;
    for (int r = 1; r <= 5; ++r)
        rows.push_back(Form2->StringGrid1->Cells(1, r) + "|" + Form2->StringGrid1->Cells(2, r));
    return rows;
}

std::vector<std::string> WholeGame::BoxLog() const {
    std::vector<std::string> log;
    for (const SeenBox& b : boxes_)
        log.push_back((b.Kind == ui::testing::BoxKind::Error ? "error: " : "message: ") + b.Text);
    return log;
}

void WholeGame::Record(const ui::testing::BoxShown& box) {
    SeenBox seen{box.Kind, box.Caption, box.Text};
    // A box may open before the windows exist; the flags then stay false.
    if (Form1) {
        seen.ClockRunning = Form1->Timer1->Enabled();
        seen.TargetsRunning = Form1->Timer2->Enabled();
        seen.MainWindowShown = Form1->Visible();
    }
    seen.HighScoresShown = Form2 && Form2->Visible();
    // Stored before the callback runs, so onBox_ already finds this box in Boxes().
    boxes_.push_back(seen);
    if (onBox_)
        onBox_(seen);
}

} // namespace support
