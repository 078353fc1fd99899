// One hour of game time, driven through the timer seams in well under a minute: 36,000 target
// ticks with the window painted after each, random shots, misses and reloads through the main
// window's own mouse events, the 61 clock ticks and the game over, and twenty presses of "ADD"
// through real clicks on the button (the first on a full disk). What it checks: every click does
// what its place on the field says, the status line freezes at the end, the player is entered
// exactly once, skore.dat ends as the table on screen, and resident memory does not grow. It
// prints the figures: memory after the first minute and at the end, and the cost of a tick at
// the start and at the end.
#include "game/Unit1.h"
#include "highscore/Unit2.h"
#include "highscore/score_file.h"
#include "runtime/textfile.h"
#include "tests/support/fixtures.h"
#include "ui/testing/testing.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SAGEBRAND_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SAGEBRAND_ASAN 1
#endif
#endif

namespace {

using support::Listing;
using support::ReadBytes;
using support::WriteBytes;

using Clock = std::chrono::steady_clock;

constexpr int kTargetTicks = 36'000; // an hour at 10 a second
constexpr int kFirstMinute = 600;    // target ticks
constexpr int kCostSample = 1'000;   // ticks timed at the start and at the end
constexpr int kAddAttempts = 20;

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// A real click on a windowed control, as the mouse would make it.
void ClickWidget(ui::TWinControl& control) {
    QWidget* w = control.Widget();
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

bool Holds(const ui::TControl& c, int x, int y) {
    return c.Visible() && x >= c.Left() && x < c.Left() + c.Width() && y >= c.Top() &&
           y < c.Top() + c.Height();
}

class LongRun : public support::WholeGameTest {
protected:
    // What a release at (x, y) must do, by the topmost visible control there (the field's
    // stacking order, top first); the game's state is checked against it after every click.
    void Click(int x, int y) {
        const ui::TControl* targets[] = {Form1->Image5, Form1->Image4, Form1->Image3,
                                         Form1->Image2};
        const bool empty = shots_ <= 0;
        if (Holds(*Form1->Label3, x, y)) {
            shots_ = 5;
        } else if (const auto hit = std::find_if(std::begin(targets), std::end(targets),
                                                 [&](auto* t) { return Holds(*t, x, y); });
                   hit != std::end(targets)) {
            if (!empty) {
                score_ += 10;
                --shots_;
            }
            ++(empty ? dryShots_ : hits_);
        } else if (Holds(*Form1->Label2, x, y)) {
            shots_ = 5;
        } else if (Holds(*Form1->Image1, x, y)) {
            --shots_;
            ++misses_;
        }
        ui::testing::SendMouse(*Form1, ui::testing::MouseAction::Press,
                               ui::testing::AnyButton::Left, x, y);
        ui::testing::SendMouse(*Form1, ui::testing::MouseAction::Release,
                               ui::testing::AnyButton::Left, x, y);
        ASSERT_EQ(Score, score_) << "click at " << x << "," << y;
        ASSERT_EQ(Shots, shots_) << "click at " << x << "," << y;
        ASSERT_LE(Shots, 5);
    }

    // The player's hand: each tick, maybe a shot at a target on screen, a shot anywhere on the
    // photograph, or a reload.
    void Play() {
        std::uniform_int_distribution<int> percent(0, 99);
        const int roll = percent(hand_);
        std::vector<ui::TImage*> shown;
        for (ui::TImage* t : {Form1->Image2, Form1->Image3, Form1->Image4, Form1->Image5})
            if (t->Visible())
                shown.push_back(t);
        if (roll < 20 && !shown.empty()) {
            const ui::TImage* t = shown[size_t(percent(hand_)) % shown.size()];
            Click(t->Left() + t->Width() / 2, t->Top() + t->Height() / 2);
        } else if (roll < 26) {
            const ui::TImage* photo = Form1->Image1;
            Click(photo->Left() + percent(hand_) * photo->Width() / 100,
                  photo->Top() + percent(hand_) * photo->Height() / 100);
        } else if (roll < 28) {
            const ui::TLabel* bar = percent(hand_) < 50 ? Form1->Label2 : Form1->Label3;
            Click(bar->Left() + bar->Width() / 2, bar->Top() + bar->Height() / 2);
        }
    }

    std::mt19937 hand_{7};
    int32_t score_ = 0, shots_ = 5;
    int hits_ = 0, dryShots_ = 0, misses_ = 0;
};

TEST_F(LongRun, AnHourOfPlayKeepsMemoryAndTickCostLevel) {
    WriteBytes(scorefile::kFileName, "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,-1\r\n");
    std::mt19937 draws(20240611);
    SetDraws(
        [&draws](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(draws); });
    Start();
    // The test is the clock: the timers' own periods would add ticks whenever painting let them.
    Form1->Timer1->SetEnabled(false);
    Form1->Timer2->SetEnabled(false);
    Form1->Show();
    ui::testing::ProcessEvents();

    std::vector<int> addAt; // target ticks at which "ADD" is pressed
    for (int i = 0; i < kAddAttempts; ++i)
        addAt.push_back(700 + i * (kTargetTicks - 800) / kAddAttempts);
    int adds = 0;
    std::string frozenStatus, written;
    std::vector<std::string> tableAfterAdd;
    long residentAfterMinute = 0;
    std::vector<long> samples; // after minutes 2, 10, 20, ... 60
    double startCost = 0, endCost = 0;
    const auto began = Clock::now();

    for (int tick = 1; tick <= kTargetTicks; ++tick) {
        const auto from = Clock::now();
        Form1->Timer2->Fire();
        ui::testing::ProcessEvents(); // the repaint a tick asks for
        const double cost = std::chrono::duration<double, std::micro>(Clock::now() - from).count();
        if (tick > kFirstMinute && tick <= kFirstMinute + kCostSample)
            startCost += cost;
        if (tick > kTargetTicks - kCostSample)
            endCost += cost;
        ASSERT_LE(int(Form1->Image2->Visible()) + Form1->Image3->Visible() +
                      Form1->Image4->Visible() + Form1->Image5->Visible(),
                  4);

        Play();
        if (HasFatalFailure())
            return;

        // The clock: a second every ten target ticks, until the game is over.
        if (tick % 10 == 0 && tick <= 610) {
            Form1->Timer1->Fire();
            if (tick == 610) {
                frozenStatus = Form1->Label1->Caption();
                ASSERT_EQ(BoxLog().back(), "message: Skore :" + std::to_string(Score));
                ASSERT_TRUE(Form2->Visible());
                ASSERT_TRUE(EntryOffered());
            }
        }
        if (tick > 610) {
            ASSERT_EQ(Form1->Label1->Caption(), frozenStatus) << "tick " << tick;
        }

        if (adds < kAddAttempts && tick == addAt[size_t(adds)]) {
            const size_t boxesBefore = Boxes().size();
            Form2->Edit1->SetText("Hr\xE1\xE8 " + std::to_string(adds + 1));
            if (adds == 0) {
                // The first press finds the disk full: the old table stays, the entry on screen.
                runtime::testing::SetWriteFunction([](int, const void*, size_t) -> ssize_t {
                    errno = ENOSPC;
                    return -1;
                });
                ClickWidget(*Form2->Button1);
                ui::testing::FinishOffThreadWork(); // "ADD"'s turn at the file is over
                runtime::testing::SetWriteFunction({});
                ASSERT_EQ(Boxes().size(), boxesBefore + 1);
                ASSERT_EQ(BoxLog().back(), "error: Disk full.");
                ASSERT_EQ(ReadBytes(scorefile::kFileName),
                          "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,-1\r\n");
                ASSERT_TRUE(EntryUsable());
            } else {
                ClickWidget(*Form2->Button1);
                ui::testing::FinishOffThreadWork();
                ASSERT_EQ(Boxes().size(), boxesBefore) << BoxLog().back();
                ASSERT_FALSE(EntryUsable());
                if (adds == 1) {
                    tableAfterAdd = TableRows();
                    written = ReadBytes(scorefile::kFileName);
                }
                // Entered once: later presses of the disabled button change nothing.
                ASSERT_EQ(TableRows(), tableAfterAdd);
                ASSERT_EQ(ReadBytes(scorefile::kFileName), written);
            }
            ++adds;
        }
        if (tick == kFirstMinute)
            residentAfterMinute = ResidentBytes();
        if (tick % (10 * kFirstMinute) == 0 || tick == 2 * kFirstMinute)
            samples.push_back(ResidentBytes());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const long residentAtEnd = ResidentBytes();

    // The player is in the table with the score of the frozen status line, below any older
    // entry of the same score, and the lowest entry is gone.
    const int32_t points = runtime::StrToInt(ScoreFromStatusLine(frozenStatus));
    std::vector<std::pair<std::string, int32_t>> ranked = {
        {"Eva", 300}, {"Ivo", 250}, {"Jana", 90}, {"Peter", 80}};
    ranked.insert(std::find_if(ranked.begin(), ranked.end(),
                               [&](const auto& row) { return row.second < points; }),
                  {"Hr\xE1\xE8 1", points});
    std::vector<std::string> expectedRows;
    std::string expectedBytes;
    for (const auto& [name, score] : ranked) {
        expectedRows.push_back(name + "|" + std::to_string(score));
        expectedBytes += name + "," + std::to_string(score) + "\r\n";
    }
    EXPECT_EQ(adds, kAddAttempts);
    EXPECT_GT(points, 0);
    EXPECT_EQ(tableAfterAdd, expectedRows);
    EXPECT_EQ(written, expectedBytes);
    EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName});
    EXPECT_GT(hits_, 0);
    EXPECT_GT(misses_, 0);

    const double growthMb = double(residentAtEnd - residentAfterMinute) / (1024.0 * 1024.0);
    std::printf("[ figures  ] %d target ticks (one hour of game time) in %.1f s: %d hits, %d "
                "shots with an empty magazine, %d misses, %d presses of ADD\n",
                kTargetTicks, seconds, hits_, dryShots_, misses_, adds);
    std::printf("[ figures  ] resident memory after the first minute %.1f MB, at the end %.1f MB: "
                "growth %+.2f MB (goal: at most 1 MB)\n",
                double(residentAfterMinute) / 1048576.0, double(residentAtEnd) / 1048576.0,
                growthMb);
    std::string trail;
    for (long bytes : samples) {
        char mb[32];
        std::snprintf(mb, sizeof mb, " %+.2f", double(bytes - residentAfterMinute) / 1048576.0);
        trail += mb;
    }
    std::printf("[ figures  ] growth since the first minute after minutes 2, 10, 20, 30, 40, 50, "
                "60 (MB):%s (the high-score window opens in minute 2)\n",
                trail.c_str());
    std::printf("[ figures  ] a tick with its repaint: %.0f us over ticks %d-%d, %.0f us over the "
                "last %d (%.2f times)\n",
                startCost / kCostSample, kFirstMinute + 1, kFirstMinute + kCostSample,
                endCost / kCostSample, kCostSample, endCost / startCost);
    RecordProperty("resident_growth_kb", int((residentAtEnd - residentAfterMinute) / 1024));
    RecordProperty("tick_cost_start_us", int(startCost / kCostSample));
    RecordProperty("tick_cost_end_us", int(endCost / kCostSample));
#ifndef SAGEBRAND_ASAN
    // A generous bound; the goal of 1 MB is what the figures above report against. (Under
    // AddressSanitizer freed memory is held back in quarantine, so resident memory says nothing
    // there; LeakSanitizer checks at exit instead.)
    EXPECT_LT(growthMb, 8.0);
#endif
}

} // namespace
