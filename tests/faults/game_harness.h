#pragma once

// One whole program per test, in a scratch folder (see fault_harness.h): the application with
// both windows, every box answered at once and recorded, the targets' draws from a script or a
// seeded generator, the clocks driven by hand.

#include "fault_harness.h"

#include "game/Unit1.h"
#include "game/testing.h"
#include "highscore/Unit2.h"
#include "ui/application.h"
#include "ui/message_box.h"
#include "ui/testing.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace faults {

class GameHarness : public ScratchFolder {
protected:
    // A field of 1280 x 720, as the game's own tests use.
    static constexpr int kFieldWidth = 1280, kFieldHeight = 720;

    void TearDown() override {
        app.reset(); // the windows go with it
        Form1 = nullptr;
        Form2 = nullptr;
        ui::testing::SetBoxAnswerer({});
        game::SetDraws({});
        ScratchFolder::TearDown();
    }

    // Starts the program as its entry does, up to the event loop.
    void Start() {
        app = std::make_unique<ui::TApplication>(argc_, argv_);
        app->Initialize();
        ui::testing::SetBoxAnswerer([this](const ui::testing::BoxShown& box) {
            boxes.push_back((box.Kind == ui::testing::BoxKind::Error ? "error: " : "message: ") +
                            box.Text);
        });
        game::SetDraws([this](int32_t n) { return draw ? draw(n) : 0; });
        app->CreateForm(Form1);
        app->CreateForm(Form2);
        ui::testing::SetClientSize(*Form1, kFieldWidth, kFieldHeight);
    }

    // The clock runs out with `score` points on the status line.
    void PlayToTheEnd(int32_t score) {
        for (int i = 0; i < 60; ++i)
            Form1->Timer1->Fire();
        Score = score;
        Form1->Timer1->Fire();
    }

    // The player types a name and presses "ADD".
    void Add(const std::string& name) {
        Form2->Edit1->SetText(name);
        Form2->Button1->Click();
    }

    // Whether the name box and "ADD" are offered, and may be used.
    bool EntryOffered() const { return Form2->Edit1->Visible() && Form2->Button1->Visible(); }
    bool EntryUsable() const { return Form2->Edit1->Enabled() && Form2->Button1->Enabled(); }

    // Rows 1 to 5 of the high-score window as "name,score".
    static std::vector<std::string> TableRows() {
        std::vector<std::string> rows;
        for (int r = 1; r <= 5; ++r)
            rows.push_back(Form2->StringGrid1->Cells(1, r) + "," + Form2->StringGrid1->Cells(2, r));
        return rows;
    }

    // The boxes the player has seen, one line each: "message: Vela stastia !", "error: ...".
    std::vector<std::string> boxes;
    std::function<int32_t(int32_t)> draw; // unset: every draw is 0
    std::unique_ptr<ui::TApplication> app;

private:
    static inline int argc_ = 1;
    static inline char arg0_[] = "sagebrand";
    static inline char* argv_[] = {arg0_, nullptr};
};

} // namespace faults
