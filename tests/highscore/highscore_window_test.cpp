// The high-score window: its table from skore.dat, "ADD", and closing it.
#include "tests/support/game_test.h"

#include <cerrno>

namespace {

using support::Listing;

// A name typed into the name box, in code page 1250: "Novák".
const std::string kNovak = "Nov\xE1k";

// Score files go in before the game starts, because the table is read during Start() and not when
// the window opens. Tests built on this fixture therefore call WriteScoreFile first and the helper
// below second.
class HighScoreWindow : public GameTest {
protected:
    // Plays a whole game that ends with `score` points and the high-score window open.
    void PlayGameScoring(int32_t score) {
        Start();
        PlayToTheEnd(score);
        ASSERT_TRUE(Form2->Visible());
    }
};

// The file is given as raw bytes, line ends included, so a case can vary them. In rows, "|" alone
// stands for a row with neither name nor score, which is what a short or empty file leaves at the
// bottom of the table.
struct LoadCase {
    const char* what;
    std::string file;
    std::vector<std::string> rows; // "name|score" for rows 1 to 5
};

class TableFromTheFile : public HighScoreWindow, public ::testing::WithParamInterface<LoadCase> {};

// The split is at the last comma because a name may hold commas itself: the line "J\xE1n,Ko,300"
// gives the name "J\xE1n,Ko" and the score 300. Lines after the fifth are not shown, and ones that
// are absent leave their rows blank.
TEST_P(TableFromTheFile, HoldsTheFirstFiveEntriesSplitAtTheirLastComma) {
    WriteScoreFile(GetParam().file);
    Start();

    EXPECT_EQ(TableRows(), GetParam().rows);
    // Cells takes the column first, then the row. Row 0 holds the headings and column 0 the place
    // numbers, so entries fill columns 1 and 2 of rows 1 to 5.
    EXPECT_EQ(Form2->StringGrid1->Cells(0, 0), "Poradie");
    EXPECT_EQ(Form2->StringGrid1->Cells(1, 0), "Nick");
    EXPECT_EQ(Form2->StringGrid1->Cells(2, 0), "Score");
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(Form2->StringGrid1->Cells(0, r), std::to_string(r));
    EXPECT_EQ(Boxes().size(), 1u); // the greeting: no error
    // The table is already filled while its window is still hidden, and the name box and button
    // stay out of sight until there is a player to enter.
    EXPECT_FALSE(Form2->Visible());
    EXPECT_FALSE(Form2->Edit1->Visible());
    EXPECT_FALSE(Form2->Button1->Visible());
}

// A literal is broken after "\xC8" when the next letter is also a hex digit: in one piece, the "e"
// that follows would be read as part of the escape. "J\xE1n" needs no break, since "n" is not a
// hex digit.
INSTANTIATE_TEST_SUITE_P(
    Files, TableFromTheFile,
    ::testing::Values(LoadCase{"FiveLines",
                               kFiveEntries,
                               {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|60"}},
                      LoadCase{"LfLines",
                               "Eva,300\nIvo,250\nJana,90\nPeter,80\nZuzka,60\n",
                               {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|60"}},
                      LoadCase{"ThreeLines",
                               "Eva,300\r\nIvo,250\r\nJana,90\r\n",
                               {"Eva|300", "Ivo|250", "Jana|90", "|", "|"}},
                      LoadCase{"SevenLines",
                               kFiveEntries + "Dana,50\r\nMiro,40\r\n",
                               {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|60"}},
                      LoadCase{"Empty", "", {"|", "|", "|", "|", "|"}},
                      // The name keeps its comma; a line without one is all score.
                      LoadCase{"CommasAndSlovakLetters",
                               "J\xE1n,Ko,300\r\n,250\r\n90\r\n\xC8"
                               "en\xECk,80\r\nZuzka,\r\n",
                               {"J\xE1n,Ko|300", "|250", "|90",
                                "\xC8"
                                "en\xECk|80",
                                "Zuzka|"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HighScoreWindow, AddPutsThePlayerInOrderOnScreenAndRewritesTheFile) {
    WriteScoreFile(kFiveEntries);
    Start();
    // Ten real hits on target 1, which keeps coming back at (500, 300), reloading halfway.
    fallback = [](int32_t n) { return n == 3 ? 1 : 0; };
    // A hit hides the target, so each round needs a tick to bring it back before the next shot.
    // The magazine holds five shots, so without the reload after the fifth hit the last five shots
    // would score nothing and the total would stop at 50.
    for (int hit = 1; hit <= 10; ++hit) {
        Shoot(Form1->Image2);
        if (hit == 5)
            Click(kMagazineX, kMagazineY);
        Ticks(1);
        Seconds(1);
    }
    ASSERT_EQ(Score, 100);
    // Ten seconds passed in the loop, one for each hit; 51 more make the 61 clock ticks that end
    // the game.
    Seconds(51);
    ASSERT_EQ(Form1->Label1->Caption(), "Sk\xF3re: 100  \xC8"
                                        "as: 0     ");

    Add(kNovak);

    // 100 ranks between 250 and 90, so the player takes row 3, Jana and Peter move down one, and
    // Zuzka with 60 drops out.
    EXPECT_EQ(TableRows(), (std::vector<std::string>{"Eva|300", "Ivo|250", kNovak + "|100",
                                                     "Jana|90", "Peter|80"}));
    // Place numbers belong to the rows, not to the entries, and must not move when the entries do.
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(Form2->StringGrid1->Cells(0, r), std::to_string(r));
    EXPECT_EQ(ScoreFileBytes(), "Eva,300\r\nIvo,250\r\nNov\xE1k,100\r\nJana,90\r\nPeter,80\r\n");
    // The directory must hold the score file alone, so a working file left behind by the save
    // would fail here.
    EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
    // Entered once: both stay in view, neither can be used again.
    EXPECT_TRUE(Form2->Edit1->Visible());
    EXPECT_TRUE(Form2->Button1->Visible());
    EXPECT_FALSE(Form2->Edit1->Enabled());
    EXPECT_FALSE(Form2->Button1->Enabled());
    EXPECT_EQ(Boxes().size(), 2u); // greeting and score, no error
}

// The expected rows serve twice: as the table on screen and, with the separator changed, as the
// bytes of the file.
struct AddCase {
    const char* what;
    std::string file;
    int32_t score;
    std::string name;
    std::vector<std::string> rows;
};

class AddPlaces : public HighScoreWindow, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddPlaces, TheNewEntryWhereItsScoreRanks) {
    const AddCase& c = GetParam();
    WriteScoreFile(c.file);
    PlayGameScoring(c.score);
    ASSERT_TRUE(Form2->Button1->Visible());

    Add(c.name);

    EXPECT_EQ(TableRows(), c.rows);
    std::string file;
    // Each row is copied, since its separator is overwritten. The first "|" becomes the comma, so
    // "Eva,Ivo|100" turns into "Eva,Ivo,100"; a row in a case must contain a "|", and its name
    // must not.
    for (std::string row : c.rows) {
        row[row.find('|')] = ',';
        file += row + "\r\n";
    }
    EXPECT_EQ(ScoreFileBytes(), file);
}

// The new entry takes the place of row 5 and is then ranked among the other four.
// TextScoresRankLast shows the difference: Jana with 80 goes because she is on row 5, although her
// number would outrank "abc" and the empty score, which both stay.
INSTANTIATE_TEST_SUITE_P(
    Scores, AddPlaces,
    ::testing::Values(
        AddCase{"EqualGoesBelowTheOlderEntry",
                kFiveEntries,
                90,
                "Nov",
                {"Eva|300", "Ivo|250", "Jana|90", "Nov|90", "Peter|80"}},
        AddCase{"EqualToRow4",
                kFiveEntries,
                80,
                "Nov",
                {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Nov|80"}},
        AddCase{"EqualToTheBest",
                kFiveEntries,
                300,
                "Nov",
                {"Eva|300", "Nov|300", "Ivo|250", "Jana|90", "Peter|80"}},
        AddCase{"NewBest",
                kFiveEntries,
                310,
                "Nov",
                {"Nov|310", "Eva|300", "Ivo|250", "Jana|90", "Peter|80"}},
        AddCase{"JustAboveRow5",
                kFiveEntries,
                61,
                "Nov",
                {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Nov|61"}},
        AddCase{"EmptyName",
                kFiveEntries,
                100,
                "",
                {"Eva|300", "Ivo|250", "|100", "Jana|90", "Peter|80"}},
        AddCase{"NameWithACommaIsWrittenWhole",
                kFiveEntries,
                100,
                "Eva,Ivo",
                {"Eva|300", "Ivo|250", "Eva,Ivo|100", "Jana|90", "Peter|80"}},
        // A score of one digit is read off the status line whole.
        AddCase{"ZeroOverANegativeRow5",
                "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,-5\r\n",
                0,
                "Nov",
                {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Nov|0"}},
        AddCase{"OneDigitOverANegativeRow4",
                "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,-1\r\nZuzka,-5\r\n",
                5,
                "Nov",
                {"Eva|300", "Ivo|250", "Jana|90", "Nov|5", "Peter|-1"}},
        AddCase{"FourDigits",
                kFiveEntries,
                1230,
                "Nov",
                {"Nov|1230", "Eva|300", "Ivo|250", "Jana|90", "Peter|80"}},
        // Scores edited by hand into something else rank below every number, in their order.
        AddCase{"TextScoresRankLast",
                "Eva,300\r\nX,abc\r\nIvo,90\r\nY,\r\nJana,80\r\n",
                100,
                "Nov",
                {"Eva|300", "Nov|100", "Ivo|90", "X|abc", "Y|"}}),
    [](const auto& info) { return std::string(info.param.what); });

struct StatusCase {
    std::string status;
    std::string score;
};

// Only a string goes in and out, so these cases need no game or window.
class ScoreOffTheStatusLine : public ::testing::TestWithParam<StatusCase> {};

// In "Sk\xF3re: 120  ..." the first colon is at index 5, so the digits start at index 7 and the
// run ends at the space after them. The second colon, before the time, plays no part.
TEST_P(ScoreOffTheStatusLine, IsTheRunOfDigitsTwoAfterTheFirstColon) {
    EXPECT_EQ(ScoreFromStatusLine(GetParam().status), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScoreOffTheStatusLine,
                         ::testing::Values(StatusCase{"Sk\xF3re: 0  \xC8"
                                                      "as: 0     ",
                                                      "0"},
                                           StatusCase{"Sk\xF3re: 7  \xC8"
                                                      "as: 0     ",
                                                      "7"},
                                           StatusCase{"Sk\xF3re: 120  \xC8"
                                                      "as: 0     ",
                                                      "120"},
                                           StatusCase{"Sk\xF3re: 9990  \xC8"
                                                      "as: 0     ",
                                                      "9990"},
                                           StatusCase{"Sk\xF3re: 123450  \xC8"
                                                      "as: 0     ",
                                                      "123450"}));

TEST_F(HighScoreWindow, HitsAfterTheGameDoNotChangeTheScoreThatIsEntered) {
    WriteScoreFile(kFiveEntries);
    PlayGameScoring(100);

    Shoot(Form1->Image2);
    Ticks(2);
    // Score has to have moved on to 110 here; otherwise the 100 expected below would not show that
    // the entry comes from the frozen status line and not from this variable.
    ASSERT_EQ(Score, 110);
    Add(kNovak);

    EXPECT_EQ(Form2->StringGrid1->Cells(2, 3), "100");
    EXPECT_EQ(ScoreFileBytes(), "Eva,300\r\nIvo,250\r\nNov\xE1k,100\r\nJana,90\r\nPeter,80\r\n");
}

TEST_F(HighScoreWindow, ASecondPressOfAddChangesNothing) {
    WriteScoreFile(kFiveEntries);
    PlayGameScoring(100);
    Add(kNovak);
    // Both the table and the file are captured after the first press, to be compared with their
    // state after the second.
    const std::vector<std::string> rows = TableRows();
    const std::string file = ScoreFileBytes();

    // Button1Click itself would enter the player again (300, 250, 100, 100, 90); only the
    // disabled button stops it, the test seam included.
    Add("Ivo");

    EXPECT_EQ(TableRows(), rows);
    EXPECT_EQ(ScoreFileBytes(), file);
    EXPECT_FALSE(Form2->Button1->Enabled());
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(HighScoreWindow, AFailedWriteKeepsTheOldFileAndAnotherPressOnlyWritesTheTableAgain) {
    WriteScoreFile(kFiveEntries);
    PlayGameScoring(100);
    // Every write now fails as on a full disk, until the function is replaced. The error code set
    // here is what the message box reports as "Disk full."
    runtime::testing::SetWriteFunction([](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });

    Add(kNovak);

    EXPECT_EQ(BoxLog().back(), "error: Disk full.");
    EXPECT_EQ(ScoreFileBytes(), kFiveEntries);
    EXPECT_EQ(Listing(), std::vector<std::string>{"skore.dat"});
    const std::vector<std::string> shown = {"Eva|300", "Ivo|250", kNovak + "|100", "Jana|90",
                                            "Peter|80"};
    // The entry stays in the table although it was not saved, and the button and name box stay
    // enabled so that the save can be tried again.
    EXPECT_EQ(TableRows(), shown);
    EXPECT_TRUE(Form2->Button1->Enabled());
    EXPECT_TRUE(Form2->Edit1->Enabled());

    // An empty function brings real writing back.
    runtime::testing::SetWriteFunction({});
    Add("Ivo"); // the table as shown is written; the name box is not read again

    // Had the second press entered a player again, Ivo with 100 would stand on row 4 and Peter
    // would be gone.
    EXPECT_EQ(TableRows(), shown);
    EXPECT_EQ(ScoreFileBytes(), "Eva,300\r\nIvo,250\r\nNov\xE1k,100\r\nJana,90\r\nPeter,80\r\n");
    EXPECT_FALSE(Form2->Button1->Enabled());
    EXPECT_FALSE(Form2->Edit1->Enabled());
    // Greeting, score and the one disk error; the press that succeeds adds no box.
    EXPECT_EQ(Boxes().size(), 3u);
}

TEST_F(HighScoreWindow, ClosingItEndsTheProgramWithoutSavingAnything) {
    WriteScoreFile(kFiveEntries);
    PlayGameScoring(100);

    RunAndThen([] { Form2->Close(); });

    EXPECT_TRUE(App().Terminated());
    EXPECT_FALSE(Form2->Visible());
    // A score of 100 would have earned row 3, but only pressing "ADD" saves it, so the file keeps
    // its old bytes.
    EXPECT_EQ(ScoreFileBytes(), kFiveEntries);
}

} // namespace
