// The game clock: the status line once a second, and the end of the game after 61 ticks.
#include "tests/support/game_test.h"

#include <cstdio>

namespace {

using support::Listing;

using Clock = GameTest;

TEST_F(Clock, RewritesTheStatusLineEachSecondWithTheScoreOfThatMoment) {
    WriteScoreFile(kFiveEntries);
    Start();

    // The first tick already counts down and shows 60, so tick n leaves 61 - n: 60 here, 1 after
    // tick 60, and 0 on tick 61, which ends the game.
    Seconds(1);
    EXPECT_EQ(TimeLeft, 60);
    EXPECT_EQ(Form1->Label1->Caption(), "Sk\xF3re: 0  \xC8"
                                        "as: 60     ");

    Shoot(Form1->Image2); // shows at the next tick, not now
    EXPECT_EQ(Form1->Label1->Caption(), "Sk\xF3re: 0  \xC8"
                                        "as: 60     ");

    // Stops at tick 60, the last one that leaves the clock running. The 10 in the caption below is
    // the one hit made after the first tick.
    Seconds(59);
    EXPECT_EQ(TimeLeft, 1);
    EXPECT_EQ(Form1->Label1->Caption(), "Sk\xF3re: 10  \xC8"
                                        "as: 1     ");
    EXPECT_TRUE(Form1->Timer1->Enabled());
    EXPECT_EQ(Boxes().size(), 1u); // the greeting only
    EXPECT_FALSE(Form2->Visible());
}

TEST_F(Clock, EndsTheGameOnTick61WithTheScoreBoxThenTheHighScoreWindow) {
    WriteScoreFile(kFiveEntries);
    Start();
    Seconds(60);
    // Set after tick 60 so that the final tick is the one to read it, both for the status line and
    // for the score box.
    Score = 120;
    std::string statusAtTheBox;
    // The hook runs while the box is open, so it catches the caption as the player sees it behind
    // the box: the last tick rewrites the line before it reports the score.
    SetOnBox([&](const support::SeenBox&) { statusAtTheBox = Form1->Label1->Caption(); });

    Seconds(1);

    // An assertion that stops the test, because Boxes()[1] is indexed below and must exist.
    ASSERT_EQ(BoxLog(),
              (std::vector<std::string>{"message: Vela stastia !", "message: Skore :120"}));
    EXPECT_EQ(Boxes()[1].Caption, App().Title());
    EXPECT_EQ(statusAtTheBox, "Sk\xF3re: 120  \xC8"
                              "as: 0     ");
    EXPECT_FALSE(Boxes()[1].ClockRunning); // stopped before the box
    EXPECT_TRUE(Boxes()[1].TargetsRunning);
    EXPECT_FALSE(Boxes()[1].HighScoresShown); // opened once the box is dismissed
    EXPECT_EQ(TimeLeft, 0);
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_TRUE(Form1->Timer2->Enabled());
    EXPECT_TRUE(Form2->Visible());
    EXPECT_TRUE(Form2->Edit1->Visible());
    EXPECT_TRUE(Form2->Button1->Visible());
}

TEST_F(Clock, AfterTheGameTargetsKeepComingAndHitsStillCountButTheStatusLineStays) {
    WriteScoreFile(kFiveEntries);
    Start();
    Seconds(61);
    const std::string lastStatus = Form1->Label1->Caption();

    Script({3, 0}); // target 4 at (820, 123)
    Ticks(1);
    EXPECT_TRUE(Form1->Image5->Visible());
    Shoot(Form1->Image5);
    Shoot(Form1->Image2);
    Ticks(3);

    // Two hits at 10 points each. One shot leaves 4 in the next test, and the two here leave 3.
    EXPECT_EQ(Score, 20);
    EXPECT_EQ(Shots, 3);
    EXPECT_EQ(Form1->Label1->Caption(), lastStatus);
    // The greeting and the score box: hits after the end bring up no further box.
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(Clock, ATargetHeldWhenTheGameEndsIsHitBeforeTheScoreBoxButAfterItsTextWasMade) {
    WriteScoreFile(kFiveEntries);
    Start();
    Seconds(60);
    // A count no shot can produce, so the check on it fails if the hook never ran.
    int32_t shotsAtTheBox = -100;
    SetOnBox([&](const support::SeenBox&) { shotsAtTheBox = Shots; });

    // Pressed between ticks and left pending. Tick 61 makes the text with score 0, then the hit
    // lands (Shots is 4 by the time the box is up, Score becomes 10), so the box still says 0.
    Press(Form1->Image2->Left() + 5, Form1->Image2->Top() + 5);
    Seconds(1);

    EXPECT_EQ(shotsAtTheBox, 4);
    EXPECT_EQ(BoxLog().back(), "message: Skore :0");
    EXPECT_EQ(Score, 10);
    EXPECT_FALSE(Form1->Image2->Visible());
}

// One end of game: the score file, the final score, whether the name box is offered, and the boxes
// expected after the greeting and the score box. The what text becomes the test's name suffix, so
// it must be unique and fit a test name.
struct QualifyCase {
    const char* what;
    std::string file;
    int32_t score;
    bool qualifies;
    std::vector<std::string> boxesAfterTheScore;
};

class Qualification : public GameTest, public ::testing::WithParamInterface<QualifyCase> {};

TEST_P(Qualification, OffersTheNameBoxOnlyForAScoreAboveRow5) {
    const QualifyCase& c = GetParam();
    WriteScoreFile(c.file);
    Start();
    Seconds(60);
    Score = c.score;

    Seconds(1);

    std::vector<std::string> expected = {"message: Vela stastia !",
                                         "message: Skore :" + std::to_string(c.score)};
    expected.insert(expected.end(), c.boxesAfterTheScore.begin(), c.boxesAfterTheScore.end());
    EXPECT_EQ(BoxLog(), expected);
    // The window opens in all of these cases, even after a conversion error; what depends on the
    // score is the name box and its button.
    EXPECT_TRUE(Form2->Visible());
    EXPECT_EQ(Form2->Edit1->Visible(), c.qualifies);
    EXPECT_EQ(Form2->Button1->Visible(), c.qualifies);
    if (c.qualifies) {
        EXPECT_TRUE(Form2->Edit1->Enabled());
        EXPECT_TRUE(Form2->Button1->Enabled());
    }
    // Holds for the error cases too: a row 5 that is no integer must not leave the clock running.
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_TRUE(Form1->Timer2->Enabled());
}

// Row 5 of kFiveEntries holds 60 and the comparison is strict: 60 stays out, 61 gets in. With -5
// in row 5 even 0 gets in. A three-line file leaves row 5 empty, and an empty score is a
// conversion error, not a zero.
INSTANTIATE_TEST_SUITE_P(
    Row5, Qualification,
    ::testing::Values(QualifyCase{"EqualDoesNot", kFiveEntries, 60, false, {}},
                      QualifyCase{"OneMoreDoes", kFiveEntries, 61, true, {}},
                      QualifyCase{"LessDoesNot", kFiveEntries, 0, false, {}},
                      QualifyCase{"NegativeRow5LetsZeroIn",
                                  "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,-5\r\n",
                                  0,
                                  true,
                                  {}},
                      QualifyCase{"EmptyRow5OfAThreeLineFile",
                                  "Eva,300\r\nIvo,250\r\nJana,90\r\n",
                                  100,
                                  false,
                                  {"error: '' is not a valid integer value."}},
                      QualifyCase{"HandEditedRow5",
                                  "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,lots\r\n",
                                  100,
                                  false,
                                  {"error: 'lots' is not a valid integer value."}}),
    [](const auto& info) { return std::string(info.param.what); });

// 100 beats the 60 loaded at the start but not the 500 now on disk, so a visible button shows
// which table was compared. Cell (2, 5) still holding 60 shows that the end of the game did not
// reload the grid.
TEST_F(Clock, ComparesWithTheTableAsLoadedAtTheStartNotWithTheFileAtTheEnd) {
    WriteScoreFile(kFiveEntries);
    Start();
    WriteScoreFile("A,900\r\nB,800\r\nC,700\r\nD,600\r\nE,500\r\n");
    Seconds(60);
    Score = 100;

    Seconds(1);

    EXPECT_TRUE(Form2->Button1->Visible());
    EXPECT_EQ(Form2->StringGrid1->Cells(2, 5), "60");
}

TEST_F(Clock, WithTheScoreFileGoneTheGameEndsWithoutTheHighScoreWindowAndOnlyAltF4EndsIt) {
    WriteScoreFile(kFiveEntries);
    Start();
    Seconds(30);
    // Removed in mid-game, after the start has read it, so that the end of the game is what finds
    // it missing.
    ASSERT_EQ(std::remove(scorefile::kFileName), 0);
    Seconds(30);
    Score = 100;

    Seconds(1);

    EXPECT_EQ(BoxLog(), (std::vector<std::string>{"message: Vela stastia !", "message: Skore :100",
                                                  "error: File not found."}));
    for (const support::SeenBox& box : Boxes())
        EXPECT_FALSE(box.HighScoresShown);
    EXPECT_FALSE(Form2->Visible());
    EXPECT_FALSE(Form2->Button1->Visible());
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_TRUE(Form1->Timer2->Enabled());
    // Checks that the targets really move, 10 pixels a tick, and not just that their timer is
    // enabled.
    const int left = Form1->Image2->Left();
    Ticks(1);
    EXPECT_EQ(Form1->Image2->Left(), left + 10);

    RunAndThen([] { ui::testing::SendCloseKey(*Form1); });

    EXPECT_TRUE(App().Terminated());
    EXPECT_FALSE(Form2->Visible());
    EXPECT_EQ(Boxes().size(), 3u);
    // An empty folder: closing the game did not create the score file anew.
    EXPECT_EQ(Listing(), std::vector<std::string>{}); // nothing saved at the end
}

} // namespace

namespace {

// The two cases differ in which start-up box is held, and so in how much of the program exists
// when the game ends behind it. The firstRow text is the top row as "name|score", looked at once
// the start has finished.
struct HeldBoxCase {
    const char* what;
    size_t held; // the box that stays open for the whole game, counted from the greeting's 1
    std::vector<std::string> log;
    bool highScoresShown;
    std::string firstRow;
};

class HeldStartUpBox : public GameTest, public ::testing::WithParamInterface<HeldBoxCase> {};

// Without skore.dat at the start, a 'File not found.' box is left open while the whole game runs
// behind it, and the file appears meanwhile: game over comes while the program is still starting.
TEST_P(HeldStartUpBox, EndsInAnErrorBoxAndThePlayGoesOn) {
    // The game run inside this hook opens boxes that call the hook again. The count is past held
    // by then, so they return at once; without the test for equality each would start another 61
    // seconds.
    SetOnBox([this](const support::SeenBox&) {
        if (Boxes().size() != GetParam().held)
            return;
        // Written before the clock runs, so the end of the game finds a file. Whatever part of the
        // start comes after the held box finds it too.
        WriteScoreFile(kFiveEntries);
        Seconds(61);
    });

    Start();

    EXPECT_EQ(BoxLog(), GetParam().log);
    EXPECT_FALSE(Form1->Timer1->Enabled());
    // Stops here if the window was never made, since the lines below dereference it.
    ASSERT_NE(Form2, nullptr);
    EXPECT_EQ(Form2->Visible(), GetParam().highScoresShown);
    EXPECT_FALSE(Form2->Button1->Visible());
    EXPECT_EQ(TableRows()[0], GetParam().firstRow);

    RunAndThen([] { ui::testing::SendCloseKey(*Form1); });
    EXPECT_TRUE(App().Terminated());
}

// Held at box 2, the file is there before the high-score window reads it, so "File not found."
// appears once and the table fills. Held at box 3, both reads have already failed: row 5 is empty,
// the comparison ends in a conversion error, and the table stays empty though the window opens.
INSTANTIATE_TEST_SUITE_P(
    Boxes, HeldStartUpBox,
    ::testing::Values(
        // The high-score window is not made yet; once it is, its table comes from the file.
        HeldBoxCase{"MainWindows",
                    2,
                    {"message: Vela stastia !", "error: File not found.", "message: Skore :0",
                     "error: Access violation: the high-score window does not exist yet."},
                    false,
                    "Eva|300"},
        // It exists, with its table still empty.
        HeldBoxCase{"HighScoreWindows",
                    3,
                    {"message: Vela stastia !", "error: File not found.", "error: File not found.",
                     "message: Skore :0", "error: '' is not a valid integer value."},
                    true,
                    "|"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
