#pragma once

// One whole program per test (fixtures.h: a fresh folder as the current directory, where the game
// keeps skore.dat, the application with both windows, every box answered at once and recorded),
// with the targets' draws answered from a script (every draw 0 unless a test says otherwise), the
// clocks and the mouse at hand.

#include "game/Unit1.h"
#include "game/testing.h"
#include "highscore/Unit2.h"
#include "highscore/score_file.h"
#include "tests/support/fixtures.h"
#include "tests/support/tables.h"
#include "ui/testing/testing.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using support::kFiveEntries;

// The bars' first texts.
inline const std::string kFirstStatusLine = "Sk\xF3re : 0     \xC8"
                                            "as :60     ";
inline const std::string kFirstMagazineLine = "I I I I I     ";
inline const std::string kFullMagazine = "I I I I I      ";

// The main window's client area in these tests, 1280 x 720: every appearance place of every
// target lies inside it, and the low places of target 3 reach over the two bottom bars
// (status line 0..28, high-score line 667..690, magazine line 691..719).
inline constexpr int kFieldWidth = support::WholeGame::kFieldWidth;
inline constexpr int kFieldHeight = support::WholeGame::kFieldHeight;
inline constexpr int kPhotoX = 1200, kPhotoY = 100; // photograph, clear of every appearance place
inline constexpr int kMagazineX = 640, kMagazineY = 710;
inline constexpr int kHighScoreX = 640, kHighScoreY = 680;

// Scratch is the fixture that gives the test its folder (support::ScratchTest, or one built on
// it); the game goes before the folder does (bases go in reverse).
template <class Scratch> class BasicGameTest : public Scratch, public support::WholeGame {
protected:
    BasicGameTest() {
        SetDraws([this](int32_t n) { return Draw(n); });
    }

    // Runs the event loop, as the program does after creating its windows, and does `action`
    // from inside it; the action is to end the program. Should it not, the loop is ended anyway
    // and the test fails, rather than waiting for ever.
    void RunAndThen(std::function<void()> action) {
        ui::testing::RunSoon(std::move(action));
        ui::testing::RunSoon([this] {
            if (!App().Terminated()) {
                ADD_FAILURE() << "the program did not end";
                App().Terminate();
            }
        });
        App().Run();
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
        support::WriteBytes(scorefile::kFileName, bytes);
    }
    static std::string ScoreFileBytes() { return support::ReadBytes(scorefile::kFileName); }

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
};

using GameTest = BasicGameTest<support::ScratchTest>;
