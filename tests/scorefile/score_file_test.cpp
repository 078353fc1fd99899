/*
 * Holds the score file's functions to literal bytes and entries. SplitEntry and JoinEntry are
 * tried as plain string functions; the tests after them run in a fresh scratch folder made the
 * current directory, so the score file's relative name lands there. Raw bytes go in through
 * WriteBytes or a table through WriteTable, and what comes back is compared as entries, as bytes
 * on disk or as the folder's listing. The caller passes its own TextFile, and several tests check
 * that it comes back closed, after an error too.
 */
#include "highscore/score_file.h"

#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

using runtime::EInOutError;
using runtime::TextFile;
using scorefile::AnsiString;
using scorefile::Entry;
using scorefile::Table;
using support::Listing;
using support::ReadBytes;
using support::WriteBytes;
using namespace std::string_literals;

namespace {

// The same five rows as bytes here and as entries below; the tests compare one against the other,
// so change both together.
const std::string kSupplied = "Eva,250\r\nIvo,90\r\nJana,80\r\nPeter,70\r\nZuzka,60\r\n";
const Table kSuppliedTable = {
    {{"Eva", "250"}, {"Ivo", "90"}, {"Jana", "80"}, {"Peter", "70"}, {"Zuzka", "60"}}};

TEST(SplitEntry, CutsAtTheLastComma) {
    struct Case {
        AnsiString line;
        Entry expected;
    };
    // Literals such as "\xC8" "en" are split because a hex escape takes in every hex digit after
    // it: unsplit, the e would join the escape.
    const Case cases[] = {
        {"Eva,250", {"Eva", "250"}},
        {"Eva,Ivo,90", {"Eva,Ivo", "90"}}, // a typed name may hold commas, a score never
        {",,90", {",", "90"}},
        {",250", {"", "250"}},
        {"250", {"", "250"}}, // no comma: all score
        {"Eva,", {"Eva", ""}},
        {",", {"", ""}},
        {"", {"", ""}},
        {"\xC8"
         "en\xECk,70",
         {"\xC8"
          "en\xECk",
          "70"}},
        {" Eva , 250 ", {" Eva ", " 250 "}}, // spaces are kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scorefile::SplitEntry(c.line), c.expected) << "'" << c.line << "'";
    }
}

TEST(JoinEntry, DropsOnlyTheBytesThatWouldBreakTheRow) {
    struct Case {
        Entry entry;
        AnsiString expected;
    };
    // Commas in a name need no escaping, since SplitEntry cuts at the last one: "Eva,Ivo,90"
    // splits back into "Eva,Ivo" and "90". Only CR, LF and byte 26 are dropped, as they would end
    // the row or the text. The s suffix keeps the zero byte, where a plain literal would stop.
    const Case cases[] = {
        {{"Eva", "250"}, "Eva,250"},
        {{"", "250"}, ",250"},
        {{"Eva,Ivo", "90"}, "Eva,Ivo,90"},
        {{"E\r\nva", "2\n5\r0"}, "Eva,250"},
        {{"Eva\x1A", "\x1A"
                     "250"},
         "Eva,250"},
        {{"\r\n\x1A", ""}, ","},
        {{"E\tv\x00\x1B\x7F\xC8\xFF"s, "9\x0B"},
         "E\tv\x00\x1B\x7F\xC8\xFF,9\x0B"s}, // the rest passes unchanged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scorefile::JoinEntry(c.entry), c.expected);
    }
}

using ScoreFile = support::ScratchTest;

TEST_F(ScoreFile, ReadsTheFirstLineAsItStands) {
    struct Case {
        std::string bytes;
        AnsiString expected;
    };
    // A line ends at CR LF, at LF alone, at byte 26 or at the end of the file. An empty first line
    // is an answer in itself: the reader does not skip ahead to "Eva,250".
    const Case cases[] = {
        {kSupplied, "Eva,250"},
        {"Eva,250\nIvo,90\n", "Eva,250"},
        {"Eva,250", "Eva,250"},
        {"  Eva , 250  \r\n", "  Eva , 250  "},
        {"\r\nEva,250\r\n", ""},
        {"Eva,2\x1A"
         "50\r\n",
         "Eva,2"},
        {"", ""},
    };
    for (const Case& c : cases) {
        WriteBytes(scorefile::kFileName, c.bytes);
        TextFile f;
        EXPECT_EQ(scorefile::ReadFirstLine(f), c.expected);
        EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
    }
}

TEST_F(ScoreFile, ReadsFiveEntriesWhateverTheNumberOfLines) {
    struct Case {
        const char* what;
        std::string bytes;
        Table expected;
    };
    // Five entries come back in each case: missing rows are filled with empty pairs and a sixth
    // row or later is ignored. A blank line also splits into two empty strings, so in the last
    // case the blank third row looks the same as the missing fourth and fifth.
    const Case cases[] = {
        {"the supplied table", kSupplied, kSuppliedTable},
        {"line feeds alone", "Eva,250\nIvo,90\nJana,80\nPeter,70\nZuzka,60\n", kSuppliedTable},
        {"three lines",
         "Eva,250\r\nIvo,90\r\nJana,80\r\n",
         {{{"Eva", "250"}, {"Ivo", "90"}, {"Jana", "80"}, {"", ""}, {"", ""}}}},
        {"seven lines", kSupplied + "Ondrej,50\r\nMia,40\r\n", kSuppliedTable},
        {"an empty file", "", Table{}},
        {"byte 26 after two",
         "Eva,250\r\nIvo,90\r\n\x1AJana,80\r\n",
         {{{"Eva", "250"}, {"Ivo", "90"}, {"", ""}, {"", ""}, {"", ""}}}},
        {"rows without a comma or a name",
         "250\r\n,90\r\n\r\n",
         {{{"", "250"}, {"", "90"}, {"", ""}, {"", ""}, {"", ""}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(scorefile::kFileName, c.bytes);
        TextFile f;
        EXPECT_EQ(scorefile::ReadEntries(f), c.expected);
        EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
    }
}

TEST_F(ScoreFile, ReadsThroughToTheEndOfAnyText) {
    // The long case is one line of 3,145,728 characters, so reading through must cope with a line
    // far larger than a file buffer.
    const std::string cases[] = {
        kSupplied,
        "",
        "no line break at the end",
        std::string(3 * 1024 * 1024, 'x') + "\r\n",
        "Eva,250\r\n\x1A"
        "anything after the mark\r\n",
    };
    for (const std::string& bytes : cases) {
        WriteBytes(scorefile::kFileName, bytes);
        TextFile f;
        EXPECT_NO_THROW(scorefile::ReadThrough(f));
        EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
    }
}

TEST_F(ScoreFile, ReportsAFileThatCannotBeRead) {
    struct Case {
        const char* what;
        void (*arrange)();
        int code;
        std::string text;
    };
    // The lambdas capture nothing, so they convert to plain function pointers. A failed ASSERT_EQ
    // returns from its lambda only, and the test itself goes on.
    const Case cases[] = {
        {"missing", [] {}, 2, "File not found"},
        {"a folder", [] { ASSERT_EQ(::mkdir(scorefile::kFileName, 0755), 0); }, 5,
         "File access denied"},
    };
    using Use = void (*)(TextFile&);
    const Use uses[] = {
        [](TextFile& f) { scorefile::ReadFirstLine(f); },
        [](TextFile& f) { scorefile::ReadEntries(f); },
        [](TextFile& f) { scorefile::ReadThrough(f); },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what an earlier case left, whether file or folder. The case is arranged once and
        // then serves all three readers, so none of them may change it.
        std::filesystem::remove_all(scorefile::kFileName);
        c.arrange();
        for (Use use : uses) {
            TextFile f;
            try {
                use(f);
                // Reached only when the reader did not throw. The failure is not fatal, so the
                // remaining readers are still tried.
                ADD_FAILURE() << "no error";
            } catch (const EInOutError& e) {
                EXPECT_EQ(e.ErrorCode, c.code);
                EXPECT_EQ(std::string(e.what()), c.text);
            }
            EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
        }
    }
}

TEST_F(ScoreFile, WritesFiveRowsEndedByCrLf) {
    WriteBytes(scorefile::kFileName, kSupplied + kSupplied); // longer than what replaces it
    // The old file has 92 bytes and this table gives 36, so any leftover tail would show. An empty
    // entry is still written, as a lone comma, which keeps the number of rows at five.
    const Table table = {{{"Eva", "250"}, {"Marek", "230"}, {"Ivo", "90"}, {"", "80"}, {"", ""}}};
    TextFile f;
    scorefile::WriteTable(f, table);
    EXPECT_EQ(ReadBytes(scorefile::kFileName), "Eva,250\r\nMarek,230\r\nIvo,90\r\n,80\r\n,\r\n");
    EXPECT_EQ(f.Mode(), TextFile::OpenMode::Closed);
    // A helper file left behind by the write would appear in this listing.
    EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName});
}

TEST_F(ScoreFile, GivesBackWhatItWrote) {
    struct Case {
        const char* what;
        Table written, read;
    };
    // What is read can differ from what was written, because JoinEntry drops CR, LF and byte 26:
    // the name "\r" comes back empty and the score "6\r0" as "60". Commas and bytes above 127
    // survive the round trip.
    const Case cases[] = {
        {"the supplied table", kSuppliedTable, kSuppliedTable},
        {"names with commas",
         {{{"Eva,Ivo", "250"}, {",", "90"}, {"a,b,c,", "80"}, {",Peter", "70"}, {"Zuzka", "60"}}},
         {{{"Eva,Ivo", "250"}, {",", "90"}, {"a,b,c,", "80"}, {",Peter", "70"}, {"Zuzka", "60"}}}},
        {"line breaks pasted into a name stay in one row",
         {{{"Eva\r\n", "250"},
           {"I\nvo", "90"},
           {"Ja\x1Ana", "80"},
           {"\r", "70"},
           {"Zuzka", "6\r0"}}},
         {{{"Eva", "250"}, {"Ivo", "90"}, {"Jana", "80"}, {"", "70"}, {"Zuzka", "60"}}}},
        {"code page 1250 names",
         {{{"\xC8"
            "en\xECk",
            "250"},
           {"\x8A\x9A", "90"},
           {"", "80"},
           {"", "70"},
           {"", "60"}}},
         {{{"\xC8"
            "en\xECk",
            "250"},
           {"\x8A\x9A", "90"},
           {"", "80"},
           {"", "70"},
           {"", "60"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One TextFile serves both calls, so WriteTable must leave it fit to be opened again for
        // reading.
        TextFile f;
        scorefile::WriteTable(f, c.written);
        EXPECT_EQ(scorefile::ReadEntries(f), c.read);
    }
}

TEST_F(ScoreFile, KeepsTheOldTableWhenTheDiskFailsMidway) {
    WriteBytes(scorefile::kFileName, kSupplied);
    // Long names fill the 128-byte buffer, so the first block reaches the disk before the
    // second one fails.
    int writes = 0;
    // The first block goes to the real disk and each later one fails with ENOSPC. The fixture's
    // guard puts the real write back after the test.
    runtime::testing::SetWriteFunction([&](int fd, const void* data, size_t size) -> ssize_t {
        if (writes++ == 0) {
            return ::write(fd, data, size);
        }
        errno = ENOSPC;
        return -1;
    });
    // A row is 60 + 4 + 2 = 66 bytes, so two rows already pass 128 and the five make 330. At least
    // a second block is therefore needed, and that is the one refused.
    const std::string name(60, 'n');
    const Table table = {
        {{name, "250"}, {name, "240"}, {name, "230"}, {name, "220"}, {name, "210"}}};
    TextFile f;
    try {
        scorefile::WriteTable(f, table);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 101);
        EXPECT_EQ(std::string(e.what()), "Disk full");
    }
    // One write passed and one was refused: after the refusal nothing is retried or written
    // further.
    EXPECT_EQ(writes, 2);
    // A block of the new table did reach the disk, yet the old bytes must be whole and no partial
    // file may lie beside them.
    EXPECT_EQ(ReadBytes(scorefile::kFileName), kSupplied);
    EXPECT_EQ(Listing(), std::vector<std::string>{scorefile::kFileName});
}

TEST_F(ScoreFile, UpdatesTheTableALinkPointsToAndKeepsItsPermissions) {
    ASSERT_EQ(::mkdir("saved", 0755), 0);
    WriteBytes("saved/table.dat", kSupplied);
    // A mode that a newly created file is unlikely to get by itself (0644 under the common umask
    // 022), so losing the old permissions would show.
    ASSERT_EQ(::chmod("saved/table.dat", 0604), 0);
    ASSERT_EQ(::symlink("saved/table.dat", scorefile::kFileName), 0);
    Table table = kSuppliedTable;
    // The highest score goes in the last place on purpose or not, it stays there: the expected
    // bytes end with Marek, as WriteTable keeps the given order and does not sort.
    table[4] = {"Marek", "300"};
    TextFile f;
    scorefile::WriteTable(f, table);
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report the table behind it.
    ASSERT_EQ(::lstat(scorefile::kFileName, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(scorefile::kFileName), "saved/table.dat");
    EXPECT_EQ(ReadBytes("saved/table.dat"),
              "Eva,250\r\nIvo,90\r\nJana,80\r\nPeter,70\r\nMarek,300\r\n");
    ASSERT_EQ(::stat("saved/table.dat", &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(Listing("saved"), std::vector<std::string>{"table.dat"});
}

} // namespace
