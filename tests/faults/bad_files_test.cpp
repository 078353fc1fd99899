// Score files that the game did not write, or that were damaged: each loads as the reading rules
// say, and a game played with it ends as it should, with nothing lost that the rules keep.
#include "game_harness.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace faults {
namespace {

// Compares byte strings without printing 50 MB when they differ.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    auto around = [at](const std::string& s) {
        const size_t from = at < 16 ? 0 : at - 16;
        return ::testing::PrintToString(s.substr(from, 48));
    };
    return ::testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size() << " were expected; first "
           << "difference at byte " << at << ": " << around(actual) << " against "
           << around(expected);
}

::testing::AssertionResult SameRows(const std::vector<std::string>& actual,
                                    const std::vector<std::string>& expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " rows";
    for (size_t i = 0; i < actual.size(); ++i)
        if (auto same = SameBytes(actual[i], expected[i]); !same)
            return same << " (row " << i + 1 << ")";
    return ::testing::AssertionSuccess();
}

const std::string& kTable = support::kFiveEntries;
const std::vector<std::string> kRows = {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|60"};
const std::string kNovak = "Nov\xE1k"; // the name typed, in code page 1250
// kTable after a game of 100 and "ADD" by Novák.
const std::string& kTableWithNovak = support::kFiveEntriesWithNovak;
const std::vector<std::string> kEmptyRows(5, "|");

// Stands for a name of 50 MB in the cases below.
const std::string kHuge = "\x01<50 MB of W>\x01";

std::string Expand(std::string text) {
    static const std::string name(50 * 1024 * 1024, 'W');
    for (size_t at; (at = text.find(kHuge)) != std::string::npos;)
        text.replace(at, kHuge.size(), name);
    return text;
}

std::vector<std::string> Expand(std::vector<std::string> rows) {
    for (std::string& row : rows)
        row = Expand(row);
    return rows;
}

enum class Ending { Qualifies, DoesNotQualify, ErrorBox };

struct BadFile {
    std::string what;
    std::string bytes;
    std::string firstLine;         // shown after "Highscore: "
    std::vector<std::string> rows; // the table as loaded, "name|score"
    int32_t score;                 // the game ends with this
    Ending ending;
    std::string after; // Qualifies: the file after "ADD"; ErrorBox: the box's text
};

void PrintTo(const BadFile& file, std::ostream* out) {
    *out << file.what;
}

// Names made of the bytes 0x80 to 0xFF, all of them, over five rows.
std::string HighBytes(int row) {
    std::string name;
    for (int b = 0x80 + row * 26; b < 0x80 + (row + 1) * 26 && b <= 0xFF; ++b)
        name.push_back(static_cast<char>(b));
    return name;
}

std::vector<BadFile> Cases() {
    std::vector<BadFile> cases = {
        {"Empty", "", "", kEmptyRows, 100, Ending::ErrorBox, "'' is not a valid integer value."},
        {"OneLine",
         "Eva,300\r\n",
         "Eva,300",
         {"Eva|300", "|", "|", "|", "|"},
         100,
         Ending::ErrorBox,
         "'' is not a valid integer value."},
        {"ThreeLines",
         "Eva,300\r\nIvo,250\r\nJana,90\r\n",
         "Eva,300",
         {"Eva|300", "Ivo|250", "Jana|90", "|", "|"},
         100,
         Ending::ErrorBox,
         "'' is not a valid integer value."},
        // Only five rows are kept: a new entry writes five lines.
        {"SevenLinesQualifying", kTable + "Dana,50\r\nMiro,40\r\n", "Eva,300", kRows, 100,
         Ending::Qualifies, kTableWithNovak},
        // Without an entry the file is never written, so the two extra lines stay.
        {"SevenLinesNotQualifying", kTable + "Dana,50\r\nMiro,40\r\n", "Eva,300", kRows, 60,
         Ending::DoesNotQualify, ""},
        {"NoLineBreakAtTheEnd", kTable.substr(0, kTable.size() - 2), "Eva,300", kRows, 100,
         Ending::Qualifies, kTableWithNovak},
        // A carriage return alone ends no line and is dropped: the file is one long line.
        {"CarriageReturnsOnly",
         "Eva,300\rIvo,250\rJana,90\rPeter,80\rZuzka,60\r",
         "Eva,300Ivo,250Jana,90Peter,80Zuzka,60",
         {"Eva,300Ivo,250Jana,90Peter,80Zuzka|60", "|", "|", "|", "|"},
         100,
         Ending::ErrorBox,
         "'' is not a valid integer value."},
        {"LineFeedsOnly", "Eva,300\nIvo,250\nJana,90\nPeter,80\nZuzka,60\n", "Eva,300", kRows, 100,
         Ending::Qualifies, kTableWithNovak},
        // Byte 26 ends the text: the rows after it read empty.
        {"EndOfTextMarkInRowTwo",
         "Eva,300\r\nIvo,2\x1A"
         "50\r\nJana,90\r\nPeter,80\r\nZuzka,60\r\n",
         "Eva,300",
         {"Eva|300", "Ivo|2", "|", "|", "|"},
         100,
         Ending::ErrorBox,
         "'' is not a valid integer value."},
        {"EndOfTextMarkInRowFive",
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,6\x1A"
         "0\r\n",
         "Eva,300",
         {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|6"},
         100,
         Ending::Qualifies,
         kTableWithNovak},
        {"EndOfTextMarkNotQualifying",
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,6\x1A"
         "0\r\n",
         "Eva,300",
         {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|6"},
         0,
         Ending::DoesNotQualify,
         ""},
        {"NamesWithCommas",
         "Eva,Ivo,300\r\n,,250\r\nJana,,90\r\nPeter,80\r\n,Zuzka,60\r\n",
         "Eva,Ivo,300",
         {"Eva,Ivo|300", ",|250", "Jana,|90", "Peter|80", ",Zuzka|60"},
         100,
         Ending::Qualifies,
         "Eva,Ivo,300\r\n,,250\r\nNov\xE1k,100\r\nJana,,90\r\nPeter,80\r\n"},
        // Scores as a hand might have edited them: read by the integer rules.
        {"HexadecimalRowFive",
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,$1F\r\n",
         "Eva,300",
         {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|$1F"},
         40, // above 31
         Ending::Qualifies,
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nNov\xE1k,40\r\n"},
        {"HexadecimalRowFiveNotBeaten",
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,$1F\r\n",
         "Eva,300",
         {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|$1F"},
         30,
         Ending::DoesNotQualify,
         ""},
        {"LeadingSpaceRowFive",
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka, 7\r\n",
         "Eva,300",
         {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka| 7"},
         10,
         Ending::Qualifies,
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nNov\xE1k,10\r\n"},
        {"TrailingSpaceRowFive",
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,7 \r\n",
         "Eva,300",
         {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|7 "},
         100,
         Ending::ErrorBox,
         "'7 ' is not a valid integer value."},
        {"LowestIntegerRowFive",
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,-2147483648\r\n",
         "Eva,300",
         {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|-2147483648"},
         0,
         Ending::Qualifies,
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nNov\xE1k,0\r\n"},
        {"PastTheHighestIntegerRowFive",
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,2147483648\r\n",
         "Eva,300",
         {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|2147483648"},
         100,
         Ending::ErrorBox,
         "'2147483648' is not a valid integer value."},
        {"WordRowFive",
         "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,abc\r\n",
         "Eva,300",
         {"Eva|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|abc"},
         100,
         Ending::ErrorBox,
         "'abc' is not a valid integer value."},
        // Above row 5, such scores only take part in the sort: what is no integer ranks below
        // every integer, in its old order; " 7" and "$1F" are integers.
        {"ScoresThatAreNotIntegersRankLast",
         "Eva,abc\r\nIvo,2147483648\r\nJana,7 \r\nPeter,$1F\r\nZuzka, 7\r\n",
         "Eva,abc",
         {"Eva|abc", "Ivo|2147483648", "Jana|7 ", "Peter|$1F", "Zuzka| 7"},
         100,
         Ending::Qualifies,
         "Nov\xE1k,100\r\nPeter,$1F\r\nEva,abc\r\nIvo,2147483648\r\nJana,7 \r\n"},
    };

    // Every byte from 0x80 to 0xFF in the names, read and written back unchanged.
    std::string high;
    std::vector<std::string> highLines, highRows;
    const char* scores[] = {"300", "250", "90", "80", "60"};
    for (int r = 0; r < 5; ++r) {
        highLines.push_back(HighBytes(r) + "," + scores[r]);
        highRows.push_back(HighBytes(r) + "|" + scores[r]);
        high += highLines.back() + "\r\n";
    }
    cases.push_back({"HighBytesInNames", high, highLines[0], highRows, 100, Ending::Qualifies,
                     highLines[0] + "\r\n" + highLines[1] + "\r\n" + kNovak + ",100\r\n" +
                         highLines[2] + "\r\n" + highLines[3] + "\r\n"});

    // A line of 50 MB: the best entry's name, shown, kept and written back whole. The cases
    // name it by a token, so that it is only made for the tests that use it.
    const std::string huge = kHuge + ",300";
    const std::string rest = "Ivo,250\r\nJana,90\r\nPeter,80\r\nZuzka,60\r\n";
    cases.push_back({"FiftyMegabyteFirstLine",
                     huge + "\r\n" + rest,
                     huge,
                     {kHuge + "|300", "Ivo|250", "Jana|90", "Peter|80", "Zuzka|60"},
                     100,
                     Ending::Qualifies,
                     huge + "\r\nIvo,250\r\n" + kNovak + ",100\r\nJana,90\r\nPeter,80\r\n"});
    // The same after the five rows: only read through at the end of the game.
    cases.push_back({"FiftyMegabyteSixthLine", kTable + huge + "\r\n", "Eva,300", kRows, 50,
                     Ending::DoesNotQualify, ""});
    return cases;
}

class BadScoreFile : public GameHarness, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadScoreFile, LoadsByTheRulesAndTheGameEndsAsItShould) {
    const BadFile& c = GetParam();
    const std::string bytes = Expand(c.bytes);
    WriteBytes(scorefile::kFileName, bytes);
    Start();

    EXPECT_EQ(BoxLog(), std::vector<std::string>{"message: Vela stastia !"});
    EXPECT_TRUE(SameBytes(Form1->Label3->Caption(), "Highscore: " + Expand(c.firstLine)));
    EXPECT_TRUE(SameRows(TableRows(), Expand(c.rows)));

    PlayToTheEnd(c.score);
    std::vector<std::string> expectedBoxes = {"message: Vela stastia !",
                                              "message: Skore :" + std::to_string(c.score)};
    if (c.ending == Ending::ErrorBox)
        expectedBoxes.push_back("error: " + c.after);
    EXPECT_EQ(BoxLog(), expectedBoxes);
    EXPECT_TRUE(Form2->Visible());
    EXPECT_EQ(EntryOffered(), c.ending == Ending::Qualifies);

    if (c.ending == Ending::Qualifies) {
        Add(kNovak);
        EXPECT_EQ(BoxLog(), expectedBoxes); // no error
        EXPECT_TRUE(SameBytes(ReadBytes(scorefile::kFileName), Expand(c.after)));
        EXPECT_FALSE(EntryUsable());
    } else {
        EXPECT_TRUE(SameBytes(ReadBytes(scorefile::kFileName), bytes)); // untouched
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName});
}

INSTANTIATE_TEST_SUITE_P(Files, BadScoreFile, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.what; });

// The same 50 MB best entry with the windows painted, as a player's screen would paint them.
// The bars and the grid lay out only what can show, so that painting does not grow with the
// entry; the test prints the times, and checks that the game still ends as it should.
using BadScoreFilePainted = GameHarness;

TEST_F(BadScoreFilePainted, FiftyMegabyteBestEntryOnScreen) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count();
    };
    const std::string line = Expand(kHuge) + ",300";
    WriteBytes(scorefile::kFileName, line + "\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,60\r\n");
    Start();
    Form1->Timer1->SetEnabled(false); // the clock is the test's: painting takes long
    Form1->Timer2->SetEnabled(false);
    auto from = Clock::now();
    Form1->Show();
    ui::testing::Grab(*Form1);
    const double field = seconds(from);
    from = Clock::now();
    for (int i = 0; i < 10; ++i) {
        Form1->Timer2->Fire();
        ui::testing::ProcessEvents();
    }
    const double ticks = seconds(from) / 10;
    PlayToTheEnd(100);
    from = Clock::now();
    ui::testing::Grab(*Form2);
    const double table = seconds(from);
    std::printf("[ figures  ] with a 50 MB best entry: first paint of the field %.1f s, a target "
                "tick %.2f s, the high-score window %.1f s\n",
                field, ticks, table);
    EXPECT_TRUE(EntryOffered());
    EXPECT_TRUE(SameBytes(ReadBytes(scorefile::kFileName),
                          line + "\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,60\r\n"));
}

} // namespace
} // namespace faults
