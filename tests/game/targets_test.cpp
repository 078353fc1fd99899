// The targets' ticks: motion, time on screen, and where and how they appear, with the random
// draws answered from a script.
#include "tests/support/game_test.h"

namespace {

using Targets = GameTest;

struct Place {
    int left, top;
};

void ExpectAt(const ui::TImage* target, Place place) {
    EXPECT_EQ(target->Left(), place.left);
    EXPECT_EQ(target->Top(), place.top);
}

TEST_F(Targets, FirstTickWithEveryDrawZeroMovesTarget1AndNothingAppears) {
    WriteScoreFile(kFiveEntries);
    Start();

    Ticks(1);

    // Random(4) names target 1, which is on screen, so nothing else is drawn.
    EXPECT_EQ(TakeAsked(), (std::vector<int32_t>{4}));
    EXPECT_TRUE(Form1->Image2->Visible());
    ExpectAt(Form1->Image2, {514, 288});
    EXPECT_EQ(Ticks2, 1);
    EXPECT_FALSE(Form1->Image3->Visible());
    EXPECT_FALSE(Form1->Image4->Visible());
    EXPECT_FALSE(Form1->Image5->Visible());
    EXPECT_EQ(Ticks3 + Ticks4 + Ticks5, 0);
}

TEST_F(Targets, Target1FromTheStartDriftsTwentyStepsAndCanBeDrawnAgainInTheTickItLeaves) {
    WriteScoreFile(kFiveEntries);
    Start();
    fallback = [](int32_t n) { return n == 3 ? 1 : 0; }; // target 1, at its second place

    for (int tick = 1; tick <= 20; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        Ticks(1);
        EXPECT_TRUE(Form1->Image2->Visible());
        ExpectAt(Form1->Image2, {504 + 10 * tick, 288});
        EXPECT_EQ(Ticks2, tick);
        EXPECT_EQ(TakeAsked(), (std::vector<int32_t>{4}));
    }

    // Tick 21 times it out and, drawn again, it is back at once at its new place, counter 0.
    Ticks(1);
    EXPECT_EQ(TakeAsked(), (std::vector<int32_t>{4, 3}));
    EXPECT_TRUE(Form1->Image2->Visible());
    ExpectAt(Form1->Image2, {500, 300});
    EXPECT_EQ(Ticks2, 0);
    Ticks(1);
    ExpectAt(Form1->Image2, {510, 300});
    EXPECT_EQ(Ticks2, 1);
}

struct AppearanceCase {
    const char* what;
    int target; // 1 to 4
    std::vector<int32_t> draws;
    std::vector<int32_t> asked;
    Place place;
};

ui::TImage* TargetImage(int target) {
    ui::TImage* images[] = {Form1->Image2, Form1->Image3, Form1->Image4, Form1->Image5};
    return images[target - 1];
}

int32_t& TargetTicks(int target) {
    int32_t* ticks[] = {&Ticks2, &Ticks3, &Ticks4, &Ticks5};
    return *ticks[target - 1];
}

class EmptyField : public GameTest {
protected:
    // Target 1 is shot first, so every target starts hidden and none draws while moving.
    void StartWithAnEmptyField() {
        WriteScoreFile(kFiveEntries);
        Start();
        Shoot(Form1->Image2);
        ASSERT_FALSE(Form1->Image2->Visible());
    }
    void ScriptDraws(const std::vector<int32_t>& draws) {
        for (int32_t d : draws)
            Script({d});
    }
};

class Appearance : public EmptyField, public ::testing::WithParamInterface<AppearanceCase> {};

TEST_P(Appearance, PutsTheDrawnTargetAtItsPlaceFromItsOwnDrawsInOrder) {
    const AppearanceCase& c = GetParam();
    StartWithAnEmptyField();
    ScriptDraws(c.draws);

    Ticks(1);

    EXPECT_EQ(TakeAsked(), c.asked);
    for (int t = 1; t <= 4; ++t)
        EXPECT_EQ(TargetImage(t)->Visible(), t == c.target) << "target " << t;
    ExpectAt(TargetImage(c.target), c.place);
    EXPECT_EQ(TargetTicks(c.target), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Places, Appearance,
    ::testing::Values(
        AppearanceCase{"Target1First", 1, {0, 0}, {4, 3}, {30, 450}},
        AppearanceCase{"Target1Second", 1, {0, 1}, {4, 3}, {500, 300}},
        AppearanceCase{"Target1Third", 1, {0, 2}, {4, 3}, {500, 550}},
        // Target 2: its column, then top 50 + Random(50), then left base + Random(100).
        AppearanceCase{"Target2LeftColumnLow", 2, {1, 0, 0, 0}, {4, 3, 50, 100}, {50, 50}},
        AppearanceCase{"Target2LeftColumnHigh", 2, {1, 0, 49, 99}, {4, 3, 50, 100}, {149, 99}},
        AppearanceCase{"Target2MiddleColumn", 2, {1, 1, 7, 42}, {4, 3, 50, 100}, {542, 57}},
        AppearanceCase{"Target2MiddleColumnHigh", 2, {1, 1, 49, 99}, {4, 3, 50, 100}, {599, 99}},
        AppearanceCase{"Target2RightColumn", 2, {1, 2, 0, 0}, {4, 3, 50, 100}, {900, 50}},
        AppearanceCase{"Target2RightColumnHigh", 2, {1, 2, 49, 99}, {4, 3, 50, 100}, {999, 99}},
        // Target 3: top := Random(600), then left := Random(900).
        AppearanceCase{"Target3Corner", 3, {2, 0, 0}, {4, 600, 900}, {0, 0}},
        AppearanceCase{"Target3TopThenLeft", 3, {2, 123, 456}, {4, 600, 900}, {456, 123}},
        AppearanceCase{"Target3FarCorner", 3, {2, 599, 899}, {4, 600, 900}, {899, 599}},
        AppearanceCase{"Target4First", 4, {3, 0}, {4, 3}, {820, 123}},
        AppearanceCase{"Target4Second", 4, {3, 1}, {4, 3}, {900, 500}},
        AppearanceCase{"Target4Third", 4, {3, 2}, {4, 3}, {500, 550}}),
    [](const auto& info) { return std::string(info.param.what); });

struct LifeCase {
    const char* what;
    int target;
    std::vector<int32_t> draws; // to appear in tick 1
    Place place;
    int leavesAfter; // ticks after the one it appeared in
    int dx, dy;      // its step each tick on screen
};

class TimeOnScreen : public EmptyField, public ::testing::WithParamInterface<LifeCase> {};

TEST_P(TimeOnScreen, StepsEveryTickThenLeavesAtItsLimitWithItsCounterBackAtZero) {
    const LifeCase& c = GetParam();
    StartWithAnEmptyField();
    ScriptDraws(c.draws);
    // Afterwards Random(4) keeps naming another target, and target 2 drifts right.
    const int32_t other = c.target == 1 ? 2 : 0;
    fallback = [other](int32_t n) { return n == 4 ? other : n == 3 ? 2 : 0; };
    ui::TImage* image = TargetImage(c.target);

    Ticks(1); // tick t: it appears
    ASSERT_TRUE(image->Visible());
    ExpectAt(image, c.place);

    for (int i = 1; i < c.leavesAfter; ++i) {
        SCOPED_TRACE("tick t+" + std::to_string(i));
        Ticks(1);
        EXPECT_TRUE(image->Visible());
        ExpectAt(image, {c.place.left + i * c.dx, c.place.top + i * c.dy});
        EXPECT_EQ(TargetTicks(c.target), i);
    }

    Ticks(1); // tick t + leavesAfter
    EXPECT_FALSE(image->Visible());
    EXPECT_EQ(TargetTicks(c.target), 0);
    // Hidden, it keeps its last place.
    const int steps = c.leavesAfter - 1;
    ExpectAt(image, {c.place.left + steps * c.dx, c.place.top + steps * c.dy});
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TimeOnScreen,
    ::testing::Values(LifeCase{"Target1", 1, {0, 0}, {30, 450}, 21, 10, 0},
                      LifeCase{"Target2", 2, {1, 0, 0, 0}, {50, 50}, 28, 10, 10},
                      LifeCase{"Target3", 3, {2, 100, 200}, {200, 100}, 7, 0, 0},
                      LifeCase{"Target4", 4, {3, 1}, {900, 500}, 21, -10, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Targets, MovingTargetsDrawBeforeTheAppearanceAndOnlyTheNamedTargetDrawsItsPlace) {
    WriteScoreFile(kFiveEntries);
    Start();

    Script({1, 1, 7, 42}); // target 2 in the middle column
    Ticks(1);
    EXPECT_EQ(TakeAsked(), (std::vector<int32_t>{4, 3, 50, 100}));
    ExpectAt(Form1->Image3, {542, 57});

    Script({0, 2, 5, 6}); // target 2 drifts left; target 3 appears
    Ticks(1);
    EXPECT_EQ(TakeAsked(), (std::vector<int32_t>{3, 4, 600, 900}));
    ExpectAt(Form1->Image3, {532, 67});
    ExpectAt(Form1->Image4, {6, 5});

    Script({1, 2}); // target 2 falls straight; target 3 is named but already there
    Ticks(1);
    EXPECT_EQ(TakeAsked(), (std::vector<int32_t>{3, 4}));
    ExpectAt(Form1->Image3, {532, 77});
    ExpectAt(Form1->Image4, {6, 5});

    Script({2, 3, 1}); // target 2 drifts right; target 4 appears
    Ticks(1);
    EXPECT_EQ(TakeAsked(), (std::vector<int32_t>{3, 4, 3}));
    ExpectAt(Form1->Image3, {542, 87});
    ExpectAt(Form1->Image5, {900, 500});

    Ticks(1); // all four on screen: whatever is named, nothing appears
    EXPECT_EQ(TakeAsked(), (std::vector<int32_t>{3, 4}));
    ExpectAt(Form1->Image2, {554, 288});
    ExpectAt(Form1->Image3, {532, 97});
    ExpectAt(Form1->Image5, {890, 500});
    EXPECT_EQ(Ticks2, 5);
    EXPECT_EQ(Ticks3, 4);
    EXPECT_EQ(Ticks4, 3);
    EXPECT_EQ(Ticks5, 1);
}

TEST_F(Targets, ATargetShotMidPathComesBackAtOneOfItsPlacesWithAFullTimeAhead) {
    WriteScoreFile(kFiveEntries);
    Start();
    // Random(4) otherwise names target 1, on screen from the start.
    Script({3, 0}); // target 4 at (820, 123)
    Ticks(6);
    ExpectAt(Form1->Image5, {770, 123});
    ASSERT_EQ(Ticks5, 5);

    Shoot(Form1->Image5);
    EXPECT_FALSE(Form1->Image5->Visible());
    EXPECT_EQ(Ticks5, 0);
    EXPECT_EQ(Score, 10);

    Script({3, 1});
    Ticks(1);
    EXPECT_TRUE(Form1->Image5->Visible());
    ExpectAt(Form1->Image5, {900, 500});
    EXPECT_EQ(Ticks5, 0);

    // The counter started again: 20 steps, not the 15 left before the shot.
    Ticks(20);
    EXPECT_TRUE(Form1->Image5->Visible());
    ExpectAt(Form1->Image5, {700, 500});
    Ticks(1);
    EXPECT_FALSE(Form1->Image5->Visible());
}

} // namespace
