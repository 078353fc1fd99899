// The start of a run: the greeting, the game state, the bars' first texts and the high-score
// line from the first line of skore.dat.
#include "tests/support/game_test.h"

namespace {

using ui::testing::BoxKind;

using StartUp = GameTest;

TEST_F(StartUp, SetsUpANewGameAfterTheGreeting) {
    WriteScoreFile(kFiveEntries);
    // Left over from anything before: the start sequence must set every one of them.
    Score = 70;
    TimeLeft = 3;
    Shots = -2;
    Ticks2 = 4, Ticks3 = 5, Ticks4 = 6, Ticks5 = 7;

    Start();

    ASSERT_EQ(BoxLog(), (std::vector<std::string>{"message: Vela stastia !"}));
    EXPECT_EQ(Boxes()[0].Caption, App().Title());
    EXPECT_EQ(Score, 0);
    EXPECT_EQ(TimeLeft, 61);
    EXPECT_EQ(Shots, 5);
    EXPECT_EQ(Ticks2, 0);
    EXPECT_EQ(Ticks3, 0);
    EXPECT_EQ(Ticks4, 0);
    EXPECT_EQ(Ticks5, 0);
    EXPECT_TRUE(Form1->Timer1->Enabled());
    EXPECT_EQ(Form1->Timer1->Interval(), 1000);
    EXPECT_TRUE(Form1->Timer2->Enabled());
    EXPECT_EQ(Form1->Timer2->Interval(), 100);

    EXPECT_EQ(Form1->Label1->Caption(), kFirstStatusLine);
    EXPECT_EQ(Form1->Label2->Caption(), kFirstMagazineLine);
    EXPECT_EQ(Form1->Label3->Caption(), "Highscore: Eva,300");

    EXPECT_TRUE(Form1->Image2->Visible());
    EXPECT_EQ(Form1->Image2->Left(), 504);
    EXPECT_EQ(Form1->Image2->Top(), 288);
    EXPECT_FALSE(Form1->Image3->Visible());
    EXPECT_FALSE(Form1->Image4->Visible());
    EXPECT_FALSE(Form1->Image5->Visible());
    EXPECT_FALSE(Form2->Visible());
}

TEST_F(StartUp, GreetsThePlayerAloneBeforeEitherTimerRuns) {
    WriteScoreFile(kFiveEntries);
    Start();

    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_FALSE(Boxes()[0].ClockRunning);
    EXPECT_FALSE(Boxes()[0].TargetsRunning);
    EXPECT_FALSE(Boxes()[0].MainWindowShown);
}

struct FirstLineCase {
    const char* what;
    std::string file;
    std::string highScoreLine;
};

class HighScoreLine : public GameTest, public ::testing::WithParamInterface<FirstLineCase> {};

TEST_P(HighScoreLine, ShowsTheFirstLineOfTheScoreFileAsStored) {
    WriteScoreFile(GetParam().file);
    Start();

    EXPECT_EQ(Form1->Label3->Caption(), GetParam().highScoreLine);
    EXPECT_EQ(BoxLog(), (std::vector<std::string>{"message: Vela stastia !"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, HighScoreLine,
    ::testing::Values(
        FirstLineCase{"CrLfLines", "Eva,250\r\nIvo,90\r\n", "Highscore: Eva,250"},
        FirstLineCase{"LfLines", "Eva,250\nIvo,90\n", "Highscore: Eva,250"},
        FirstLineCase{"Empty", "", "Highscore: "},
        // Not split at a comma, and "&" is the bar's to draw, not the game's to change.
        FirstLineCase{"AmpersandAndTwoCommas", "Eva&Ivo,90\r\n", "Highscore: Eva&Ivo,90"},
        FirstLineCase{"NameWithAComma", "Eva,Ivo,90\r\n", "Highscore: Eva,Ivo,90"},
        FirstLineCase{"SlovakLetters",
                      "\xC8"
                      "en\xECk,70\r\n",
                      "Highscore: \xC8"
                      "en\xECk,70"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(StartUp, WithoutAScoreFileShowsFileNotFoundTwiceAndTheGameStillStarts) {
    Start();

    EXPECT_EQ(BoxLog(),
              (std::vector<std::string>{"message: Vela stastia !", "error: File not found.",
                                        "error: File not found."}));
    ASSERT_EQ(Boxes().size(), 3u);
    for (const support::SeenBox& box : Boxes()) {
        EXPECT_EQ(box.Caption, App().Title());
        EXPECT_FALSE(box.MainWindowShown);
    }
    // The main window's error comes once both timers are on.
    EXPECT_TRUE(Boxes()[1].ClockRunning);
    EXPECT_TRUE(Boxes()[1].TargetsRunning);

    EXPECT_EQ(Form1->Label3->Caption(), "Highscore");
    EXPECT_TRUE(Form1->Timer1->Enabled());
    EXPECT_TRUE(Form1->Timer2->Enabled());
    EXPECT_EQ(Shots, 5);
    EXPECT_EQ(TimeLeft, 61);

    // The high-score window got its header and ranks before its read failed.
    const std::vector<std::string> header = {"Poradie", "Nick", "Score"};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Form2->StringGrid1->Cells(c, 0), header[size_t(c)]);
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(Form2->StringGrid1->Cells(0, r), std::to_string(r));
        EXPECT_EQ(Form2->StringGrid1->Cells(1, r), "");
        EXPECT_EQ(Form2->StringGrid1->Cells(2, r), "");
    }
    EXPECT_FALSE(Form2->Visible());

    // And the game runs: the clock counts, target 1 drifts, shots land.
    Seconds(1);
    EXPECT_EQ(Form1->Label1->Caption(), "Sk\xF3re: 0  \xC8"
                                        "as: 60     ");
    Ticks(1);
    EXPECT_EQ(Form1->Image2->Left(), 514);
    Shoot(Form1->Image2);
    EXPECT_EQ(Score, 10);
    EXPECT_EQ(Boxes().size(), 3u);
}

} // namespace
