#pragma once

// The whole program as its entry starts it, up to the event loop: the application, the main
// window and the hidden high-score window, with every box answered at once and recorded. What a
// test, a fuzz target or a benchmark then does with it goes through the windows' own handlers.

#include "tests/support/seam_guards.h"
#include "ui/application.h"
#include "ui/message_box.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace support {

// What the player saw of a box, and what stood behind it when it opened.
struct SeenBox {
    ui::testing::BoxKind Kind;
    std::string Caption;
    std::string Text;
    bool ClockRunning = false;   // Form1->Timer1
    bool TargetsRunning = false; // Form1->Timer2
    bool MainWindowShown = false;
    bool HighScoresShown = false;
};

// Made empty; Start brings the program up. Gone, it takes the windows and the application with
// it and gives the seams back, so that the next one starts as the program does.
class WholeGame {
public:
    // The main window's client area after Start: every appearance place of every target lies
    // inside it, and the low places of target 3 reach over the two bottom bars.
    static constexpr int kFieldWidth = 1280, kFieldHeight = 720;

    WholeGame() = default;
    ~WholeGame();
    WholeGame(const WholeGame&) = delete;
    WholeGame& operator=(const WholeGame&) = delete;

    // The application as the entry makes it, before any window.
    void StartApplication();
    // Then both windows, as the entry creates them: the greeting, the main window of the field
    // size above and the hidden high-score window.
    void CreateWindows();
    void Start() {
        StartApplication();
        CreateWindows();
    }

    // The clock runs out with `score` points on the status line: the high-score window opens.
    void PlayToTheEnd(int32_t score);
    // The player types a name and presses "ADD"; returns once the save is over.
    void Add(const std::string& name);
    // Whether the name box and "ADD" are offered, and may be used.
    static bool EntryOffered();
    static bool EntryUsable();
    // Rows 1 to 5 of the high-score table as "name|score": not the file's comma, which a name
    // may hold, so that a row shows where the game split its line.
    static std::vector<std::string> TableRows();

    // The targets' draws come from `draw` from now on, until the game goes; else from the
    // run's generator.
    void SetDraws(std::function<int32_t(int32_t n)> draw) { draws_.emplace(std::move(draw)); }
    // Called with each box after it is recorded.
    void SetOnBox(std::function<void(const SeenBox&)> onBox) { onBox_ = std::move(onBox); }

    ui::TApplication& App() { return *app_; }
    // The boxes shown so far.
    std::vector<SeenBox>& Boxes() { return boxes_; }
    // The same, one line each: "message: Vela stastia !", "error: ...".
    std::vector<std::string> BoxLog() const;

private:
    void Record(const ui::testing::BoxShown& box);

    std::vector<SeenBox> boxes_;
    std::function<void(const SeenBox&)> onBox_;
    std::optional<BoxAnswererGuard> answerer_;
    std::optional<DrawsGuard> draws_;
    std::unique_ptr<ui::TApplication> app_;
};

} // namespace support
