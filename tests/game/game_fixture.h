#pragma once

// One whole program per test: a fresh folder as the current directory (the game keeps skore.dat
// there), a fresh application with both windows, every box answered at once and recorded, and
// the targets' draws answered from a script.

#include "game/Unit1.h"
#include "game/testing.h"
#include "highscore/Unit2.h"
#include "highscore/score_file.h"
#include "runtime/testing/write_function.h"
#include "runtime/textfile.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// The table most tests start from, as the game writes it.
inline const std::string kFiveEntries = "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,60\r\n";

// The bars' first texts.
inline const std::string kFirstStatusLine = "Sk\xF3re : 0     \xC8"
                                            "as :60     ";
inline const std::string kFirstMagazineLine = "I I I I I     ";
inline const std::string kFullMagazine = "I I I I I      ";

// The main window's client area in these tests, 1280 x 720: every appearance place of every
// target lies inside it, and the low places of target 3 reach over the two bottom bars
// (status line 0..28, high-score line 667..690, magazine line 691..719).
inline constexpr int kFieldWidth = 1280, kFieldHeight = 720;
inline constexpr int kPhotoX = 1200, kPhotoY = 100; // photograph, clear of every appearance place
inline constexpr int kMagazineX = 640, kMagazineY = 710;
inline constexpr int kHighScoreX = 640, kHighScoreY = 680;

// What the player saw of a box, and what stood behind it when it opened.
struct SeenBox {
    ui::testing::BoxKind kind;
    std::string caption;
    std::string text;
    bool clockRunning = false;   // Form1->Timer1
    bool targetsRunning = false; // Form1->Timer2
    bool mainWindowShown = false;
    bool highScoresShown = false;
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sagebrand-game-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }

    void TearDown() override {
        app.reset(); // the windows go with it
        Form1 = nullptr;
        Form2 = nullptr;
        ui::testing::SetBoxAnswerer({});
        game::SetDraws({});
        runtime::testing::SetWriteFunction({});
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Starts the program as its entry does, up to the event loop: the greeting, the main window
    // and the hidden high-score window. The main window gets the field size above.
    void Start() {
        app = std::make_unique<ui::TApplication>(argc, argv);
        app->Initialize();
        ui::testing::SetBoxAnswerer([this](const ui::testing::BoxShown& box) {
            SeenBox seen{box.Kind, box.Caption, box.Text};
            if (Form1) {
                seen.clockRunning = Form1->Timer1->Enabled();
                seen.targetsRunning = Form1->Timer2->Enabled();
                seen.mainWindowShown = Form1->Visible();
            }
            seen.highScoresShown = Form2 && Form2->Visible();
            boxes.push_back(seen);
            if (onBox)
                onBox(seen);
        });
        game::SetDraws([this](int32_t n) { return Draw(n); });
        app->CreateForm(Form1);
        app->CreateForm(Form2);
        ui::testing::SetClientSize(*Form1, kFieldWidth, kFieldHeight);
    }

    // Runs the event loop, as the program does after creating its windows, and does `action`
    // from inside it; the action is to end the program. Should it not, the loop is ended anyway
    // and the test fails, rather than waiting for ever.
    void RunAndThen(std::function<void()> action) {
        ui::testing::RunSoon(std::move(action));
        ui::testing::RunSoon([this] {
            if (!app->Terminated()) {
                ADD_FAILURE() << "the program did not end";
                app->Terminate();
            }
        });
        app->Run();
    }

    // The boxes shown so far, one line each: "message: Vela stastia !", "error: ...".
    std::vector<std::string> BoxLog() const {
        std::vector<std::string> log;
        for (const SeenBox& b : boxes)
            log.push_back((b.kind == ui::testing::BoxKind::Error ? "error: " : "message: ") +
                          b.text);
        return log;
    }

    // --- The targets' draws -------------------------------------------------------------------

    // The next draws answer these, in order; after them every draw is answered by `fallback`.
    void Script(std::initializer_list<int32_t> answers) {
        scripted_.insert(scripted_.end(), answers.begin(), answers.end());
    }
    // The n of every Random(n) asked since the last call.
    std::vector<int32_t> TakeAsked() { return std::exchange(asked_, {}); }

    std::function<int32_t(int32_t n)> fallback = [](int32_t) { return 0; };

    // --- Time ---------------------------------------------------------------------------------

    void Ticks(int count) {
        for (int i = 0; i < count; ++i)
            Form1->Timer2->Fire();
    }
    void Seconds(int count) {
        for (int i = 0; i < count; ++i)
            Form1->Timer1->Fire();
    }

    // --- The mouse, through the main window's own events --------------------------------------

    using Button = ui::testing::AnyButton;
    void Press(int x, int y, Button b = Button::Left) {
        ui::testing::SendMouse(*Form1, ui::testing::MouseAction::Press, b, x, y);
    }
    void Release(int x, int y, Button b = Button::Left) {
        ui::testing::SendMouse(*Form1, ui::testing::MouseAction::Release, b, x, y);
    }
    void Click(int x, int y, Button b = Button::Left) {
        Press(x, y, b);
        Release(x, y, b);
    }
    // A click on the middle of a target wherever it stands now.
    void Shoot(const ui::TImage* target) {
        Click(target->Left() + target->Width() / 2, target->Top() + target->Height() / 2);
    }

    // --- The score file -----------------------------------------------------------------------

    static void WriteScoreFile(const std::string& bytes) {
        std::ofstream out(scorefile::FileName, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good());
    }
    static std::string ScoreFileBytes() {
        std::ifstream in(scorefile::FileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The names in the game's folder, sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Rows 1 to 5 of the high-score table as "name|score".
    static std::vector<std::string> TableRows() {
        std::vector<std::string> rows;
        for (int r = 1; r <= 5; ++r)
            rows.push_back(Form2->StringGrid1->Cells(1, r) + "|" + Form2->StringGrid1->Cells(2, r));
        return rows;
    }

    std::unique_ptr<ui::TApplication> app;
    std::vector<SeenBox> boxes;
    std::function<void(const SeenBox&)> onBox;

private:
    int32_t Draw(int32_t n) {
        asked_.push_back(n);
        if (scripted_.empty())
            return fallback(n);
        const int32_t answer = scripted_.front();
        scripted_.pop_front();
        if (answer < 0 || answer >= n)
            ADD_FAILURE() << "the script answers " << answer << " to Random(" << n << ")";
        return answer;
    }

    std::deque<int32_t> scripted_;
    std::vector<int32_t> asked_;
    std::filesystem::path dir_, previous_;

    static inline int argc = 1;
    static inline char arg0[] = "sagebrand";
    static inline char* argv[] = {arg0, nullptr};
};
