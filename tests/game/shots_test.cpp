// Shots and reloading, through the main window's real mouse events.
#include "tests/support/game_test.h"

namespace {

using Button = ui::testing::AnyButton;

// Each value names where the one click of a case lands, not what comes of it: HitTarget1 with an
// empty magazine is expected to hit nothing.
enum class Action { HitTarget1, Miss, ClickMagazineLine, ClickHighScoreLine };

struct MagazineCase {
    const char* what;
    // Written straight into Shots, so a case can begin at zero or below without firing its way
    // down.
    int32_t shotsBefore;
    Action action;
    int32_t shotsAfter;
    // While rounds remain, a rewritten text is "I " for each round and then five spaces, so one
    // round gives "I" and six spaces. The first text of a run is one space shorter than
    // kFullMagazine, which tells a bar that was never touched from one reloaded to five.
    std::string magazineLine;
    int32_t score;
};

class Magazine : public GameTest, public ::testing::WithParamInterface<MagazineCase> {};

TEST_P(Magazine, ShowsTheShotsLeftAfterEachAction) {
    const MagazineCase& c = GetParam();
    WriteScoreFile(kFiveEntries);
    Start();
    Ticks(7); // target 1 drifts to 574 with its counter at 7
    // The counter has to be above zero here, or the check after the click could not tell a reset
    // counter from one left alone.
    ASSERT_EQ(Ticks2, 7);
    // Setting the variable leaves the caption as Start wrote it. The hits on an empty magazine
    // therefore expect kFirstMagazineLine, and a rewrite of the text would show.
    Shots = c.shotsBefore;

    switch (c.action) {
    case Action::HitTarget1:
        Shoot(Form1->Image2);
        break;
    case Action::Miss:
        Click(kPhotoX, kPhotoY);
        break;
    case Action::ClickMagazineLine:
        Click(kMagazineX, kMagazineY);
        break;
    case Action::ClickHighScoreLine:
        Click(kHighScoreX, kHighScoreY);
        break;
    }

    EXPECT_EQ(Shots, c.shotsAfter);
    EXPECT_EQ(Form1->Label2->Caption(), c.magazineLine);
    EXPECT_EQ(Score, c.score);
    // Taken from the expected score, not from the action: 10 points mean target 1 is gone and its
    // counter is back at 0, no points mean it still stands with the 7 ticks from above.
    const bool hit = c.score > 0;
    EXPECT_EQ(Form1->Image2->Visible(), !hit);
    EXPECT_EQ(Ticks2, hit ? 0 : 7);
    // The status line waits for the clock.
    EXPECT_EQ(Form1->Label1->Caption(), kFirstStatusLine);
}

// Hits and misses part ways at the end of the magazine. With the last round a hit leaves five
// spaces, while a miss writes "Dobi". At zero a hit changes nothing, while a miss still counts
// down to -1. A reload gives 5 from either side, from -4 as from 3. The field `what` becomes part
// of the test's name, so it must be unique here and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Actions, Magazine,
    ::testing::Values(
        MagazineCase{"HitFromFull", 5, Action::HitTarget1, 4, "I I I I      ", 10},
        MagazineCase{"HitWithTwoLeft", 2, Action::HitTarget1, 1, "I      ", 10},
        MagazineCase{"HitWithTheLastShot", 1, Action::HitTarget1, 0, "     ", 10},
        // An empty magazine does nothing at all: the target stays, the texts stay.
        MagazineCase{"HitWhenEmpty", 0, Action::HitTarget1, 0, kFirstMagazineLine, 0},
        MagazineCase{"HitWhenBelowEmpty", -3, Action::HitTarget1, -3, kFirstMagazineLine, 0},
        MagazineCase{"MissFromFull", 5, Action::Miss, 4, "I I I I      ", 0},
        MagazineCase{"MissWithTwoLeft", 2, Action::Miss, 1, "I      ", 0},
        MagazineCase{"MissWithTheLastShot", 1, Action::Miss, 0, "Dobi     ", 0},
        MagazineCase{"MissWhenEmpty", 0, Action::Miss, -1, "Dobi     ", 0},
        MagazineCase{"MissBelowEmpty", -1, Action::Miss, -2, "Dobi     ", 0},
        MagazineCase{"ReloadOnTheMagazineLine", -4, Action::ClickMagazineLine, 5, kFullMagazine, 0},
        MagazineCase{"ReloadOnTheHighScoreLine", 3, Action::ClickHighScoreLine, 5, kFullMagazine,
                     0}),
    [](const auto& info) { return std::string(info.param.what); });

using Hits = GameTest;

TEST_F(Hits, EachTargetsReleaseHitsThatTargetAndResetsOnlyItsCounter) {
    WriteScoreFile(kFiveEntries);
    Start();
    Script({1, 0, 20, 0}); // target 2 at (50, 70)
    Ticks(1);
    // The answers must follow the order in which the tick asks. The leading 1 is the step of
    // target 2, which is already on screen; then 2 names target 3 (the draw counts from 0), and
    // 100 and 300 are its top and left.
    Script({1, 2, 100, 300}); // target 2 falls straight; target 3 at (300, 100)
    Ticks(1);
    Script({1, 3, 0}); // target 2 straight down; target 4 at (820, 123)
    Ticks(1);
    ASSERT_TRUE(Form1->Image2->Visible() && Form1->Image3->Visible() && Form1->Image4->Visible() &&
                Form1->Image5->Visible());
    // The tick that brings a target does not count for it. After three ticks target 1, there from
    // the start, has 3, target 2 has 2, target 3 has 1 and target 4 still has 0.
    ASSERT_EQ((std::vector<int32_t>{Ticks2, Ticks3, Ticks4, Ticks5}),
              (std::vector<int32_t>{3, 2, 1, 0}));

    Shoot(Form1->Image4);
    EXPECT_FALSE(Form1->Image4->Visible());
    EXPECT_EQ((std::vector<int32_t>{Ticks2, Ticks3, Ticks4, Ticks5}),
              (std::vector<int32_t>{3, 2, 0, 0}));
    Shoot(Form1->Image3);
    EXPECT_FALSE(Form1->Image3->Visible());
    EXPECT_EQ((std::vector<int32_t>{Ticks2, Ticks3, Ticks4, Ticks5}),
              (std::vector<int32_t>{3, 0, 0, 0}));
    // This lifts target 4's counter from 0 to 1, so that its reset can be seen. The script is used
    // up and the draw of 0 names target 1, so that one must still be standing, or the tick could
    // bring it anew.
    Ticks(1); // target 4 steps
    Shoot(Form1->Image5);
    Shoot(Form1->Image2);
    EXPECT_FALSE(Form1->Image5->Visible());
    EXPECT_FALSE(Form1->Image2->Visible());
    EXPECT_EQ((std::vector<int32_t>{Ticks2, Ticks3, Ticks4, Ticks5}),
              (std::vector<int32_t>{0, 0, 0, 0}));
    // Four hits at 10 points each, and four of the five rounds gone.
    EXPECT_EQ(Score, 40);
    EXPECT_EQ(Shots, 1);
    EXPECT_EQ(Form1->Label2->Caption(), "I      ");
}

// Target 1 stands at 514..594 x 288..368 after the arranging tick, target 3 at 520..624 x
// 280..384 over it.
constexpr int kTarget1OnlyX = 516, kTarget1OnlyY = 300;
constexpr int kBothX = 560, kBothY = 330;
// Right of target 1's edge at 594 and below its edge at 368, but still within target 3's 624 and
// 384.
constexpr int kTarget3OnlyX = 610, kTarget3OnlyY = 380;

// One event of a case. A Tick ignores the button and the coordinates; a Release carries the place
// where the button comes up, which may differ from the place of the press.
struct Step {
    enum Kind { Press, Release, Tick } kind;
    Button button = Button::Left;
    int x = 0, y = 0;
};

struct RoutingCase {
    const char* what;
    std::vector<Step> steps;
    int32_t score;
    int32_t shots;
    bool target1Shown, target3Shown;
};

class Routing : public GameTest, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(Routing, GivesEachReleaseToTheControlThePlayerAimedAt) {
    const RoutingCase& c = GetParam();
    WriteScoreFile(kFiveEntries);
    Start();
    // The answers are the target, its top and its left. The same tick moves target 1 from 504 to
    // 514, where the constants above expect it.
    Script({2, 280, 520}); // target 3 over target 1
    Ticks(1);
    ASSERT_TRUE(Form1->Image2->Visible() && Form1->Image4->Visible());

    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Press:
            Press(s.x, s.y, s.button);
            break;
        case Step::Release:
            Release(s.x, s.y, s.button);
            break;
        case Step::Tick:
            Ticks(1); // Random(4) names target 1, on screen: nothing new appears
            break;
        }
    }

    EXPECT_EQ(Score, c.score);
    EXPECT_EQ(Shots, c.shots);
    EXPECT_EQ(Form1->Image2->Visible(), c.target1Shown);
    EXPECT_EQ(Form1->Image4->Visible(), c.target3Shown);
}

std::vector<Step> ClickAt(int x, int y, Button b = Button::Left) {
    return {{Step::Press, b, x, y}, {Step::Release, b, x, y}};
}

// The target is already hidden when the button comes up over the photograph, so its visibility
// proves nothing in this case; the 10 points show that the release still reached it.
std::vector<Step> HeldOnTarget3WhileItTimesOut() {
    std::vector<Step> steps{{Step::Press, Button::Left, kTarget3OnlyX, kTarget3OnlyY}};
    for (int i = 0; i < 7; ++i) // it appeared in the arranging tick and leaves 7 ticks later
        steps.push_back({Step::Tick});
    steps.push_back({Step::Release, Button::Left, kPhotoX, kPhotoY});
    return steps;
}

// A left press ties the release to the control that was pressed, wherever the pointer is by then.
// A right press does not: the release goes to what lies under the pointer. The same drag from a
// target to the photograph is thus a hit with the left button and a miss with the right.
INSTANTIATE_TEST_SUITE_P(
    Releases, Routing,
    ::testing::Values(
        RoutingCase{"LeftClickOnTarget1", ClickAt(kTarget1OnlyX, kTarget1OnlyY), 10, 4, false,
                    true},
        RoutingCase{"OverlapGoesToTheHigherNumber", ClickAt(kBothX, kBothY), 10, 4, true, false},
        RoutingCase{"RightClickIsAHit", ClickAt(kBothX, kBothY, Button::Right), 10, 4, true, false},
        RoutingCase{"MiddleClickIsAHit", ClickAt(kTarget1OnlyX, kTarget1OnlyY, Button::Middle), 10,
                    4, false, true},
        RoutingCase{"SideButtonDoesNothing", ClickAt(kBothX, kBothY, Button::Back), 0, 5, true,
                    true},
        RoutingCase{"LeftPressOnATargetReleasedElsewhereHitsIt",
                    {{Step::Press, Button::Left, kTarget1OnlyX, kTarget1OnlyY},
                     {Step::Release, Button::Left, kPhotoX, kPhotoY}},
                    10,
                    4,
                    false,
                    true},
        RoutingCase{"LeftPressOnThePhotographReleasedOnATargetMisses",
                    {{Step::Press, Button::Left, kPhotoX, kPhotoY},
                     {Step::Release, Button::Left, kBothX, kBothY}},
                    0,
                    4,
                    true,
                    true},
        RoutingCase{"RightPressOnATargetReleasedOnThePhotographMisses",
                    {{Step::Press, Button::Right, kTarget3OnlyX, kTarget3OnlyY},
                     {Step::Release, Button::Right, kPhotoX, kPhotoY}},
                    0,
                    4,
                    true,
                    true},
        RoutingCase{"LeftPressHeldOnTarget3UntilItLeavesStillHitsIt",
                    HeldOnTarget3WhileItTimesOut(), 10, 4, true, false},
        RoutingCase{"ClickOnTheStatusLineDoesNothing", ClickAt(640, 10), 0, 5, true, true}),
    [](const auto& info) { return std::string(info.param.what); });

struct BarCase {
    const char* what;
    int32_t target3Top; // target 3 at left 600, 105 high
    int x, y;
    bool hit;
    bool reload;
};

class TargetOverABar : public GameTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(TargetOverABar, TakesTheReleaseExceptUnderTheHighScoreLine) {
    const BarCase& c = GetParam();
    WriteScoreFile(kFiveEntries);
    Start();
    Script({2, c.target3Top, 600});
    Ticks(1);
    // Three rounds keep the outcomes apart: a hit leaves 2, a reload gives 5 and a click without
    // effect leaves 3. From a full magazine a reload would look like no effect.
    Shots = 3;

    Click(c.x, c.y);

    EXPECT_EQ(Score, c.hit ? 10 : 0);
    EXPECT_EQ(Form1->Image4->Visible(), !c.hit);
    EXPECT_EQ(Shots, c.hit ? 2 : c.reload ? 5 : 3);
}

// With its top at 599 and 105 high, the target ends just above 704. It covers the whole high-score
// line and the upper part of the magazine line, so 695 hits it and 712 passes below it and
// reloads. At 680 the target is there too, but the high-score line takes the release.
INSTANTIATE_TEST_SUITE_P(
    Points, TargetOverABar,
    ::testing::Values(BarCase{"OverTheStatusLine", 0, 650, 10, true, false},
                      BarCase{"StatusLineBesideIt", 0, 800, 10, false, false},
                      BarCase{"UnderTheHighScoreLine", 599, 650, 680, false, true},
                      BarCase{"OverTheMagazineLine", 599, 650, 695, true, false},
                      BarCase{"MagazineLineBelowIt", 599, 650, 712, false, true}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
